#!/usr/bin/env bash
# Installs Debian's clang, its libFuzzer runtime and clang-format for
# tools/fuzz.sh, the clang build and its layout check, when missing.
set -euo pipefail
exec bash "$(dirname "$0")/install-packages.sh" clang libclang-rt-dev clang-format
