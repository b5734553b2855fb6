#!/usr/bin/env bash
# Configures and builds every module for both hosts and both editions, the
# tests and the benchmarks, into ./build (or $VX_BUILD_DIR). A tree already
# configured from this source is not configured again unless packages were
# installed since (cmake --build itself configures again when a CMake file
# changed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
bash "$root/tools/setup.sh"
cache=$build/CMakeCache.txt
stamp=$build/configured.stamp
if [ ! -f "$cache" ] || [ ! -f "$stamp" ] ||
   ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache" ||
   ! grep -qxF "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" "$cache" ||
   { [ -f /var/lib/dpkg/status ] && [ /var/lib/dpkg/status -nt "$stamp" ]; }; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  touch "$stamp"
fi
cmake --build "$build" -j "$(nproc)"
