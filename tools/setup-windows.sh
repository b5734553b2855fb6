#!/usr/bin/env bash
# Installs what the Windows builds and their tests need, when any is missing:
# the mingw-w64 cross compilers for x86-64 and i686, zip, and Wine for both
# architectures (the 32-bit Wine needs Debian's i386 architecture enabled).
set -euo pipefail
exec bash "$(dirname "$0")/install-packages.sh" --i386 \
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
  zip unzip wine wine64 wine32:i386
