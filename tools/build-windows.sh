#!/usr/bin/env bash
# Cross-builds the modules, our own host and its entry tests for Windows with
# mingw-w64: x86-64 into build-windows/x64, i686 into build-windows/x86 (or
# under $VX_WINDOWS_BUILD_DIR), both editions in each. Installs the cross
# compilers and Wine first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=${VX_WINDOWS_BUILD_DIR:-$root/build-windows}
bash "$root/tools/setup-windows.sh"
for target in x64:mingw-x86_64.cmake x86:mingw-i686.cmake; do
  folder=$windows/${target%%:*}
  cmake -S "$root" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$root/windows/${target#*:}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$folder" -j "${VX_JOBS:-$(nproc)}" >/dev/null
done
