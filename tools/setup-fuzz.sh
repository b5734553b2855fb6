#!/usr/bin/env bash
# Installs Debian's clang and its libFuzzer runtime for tools/fuzz.sh and the
# clang build, when missing.
set -euo pipefail
exec bash "$(dirname "$0")/install-packages.sh" clang libclang-rt-dev
