#!/usr/bin/env bash
# Builds the modules, our host and the native tests with clang instead of
# GCC into ./build-clang (or $VX_CLANG_BUILD_DIR) and runs the kernel and
# entry tests: the tree must build, and give the same results, with either.
# First, every C++ file must keep the layout .clang-format gives it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_CLANG_BUILD_DIR:-$root/build-clang}
bash "$root/tools/setup.sh"
bash "$root/tools/setup-fuzz.sh"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run -Werror)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WITH_OCTAVE=OFF \
  -DVX_WITH_BENCHMARKS=OFF -DVX_WITH_PYTHON=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L "kernel|entry" "$@"
