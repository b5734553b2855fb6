#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need,
# when any is missing.
set -euo pipefail
exec bash "$(dirname "$0")/install-packages.sh" \
  build-essential cmake libgtest-dev libbenchmark-dev octave liboctave-dev \
  python3-dev python3-pybind11 python3-numpy python3-pytest python3-scipy \
  python3-pil python3-dask python3-distributed pkgconf \
  python3-venv python3-pip python3-setuptools python3-wheel python3-mypy
