#!/usr/bin/env bash
# Installs what the Windows builds and their tests need, when any is missing:
# the mingw-w64 cross compilers for x86-64 and i686, zip, and Wine for both
# architectures (the 32-bit Wine needs Debian's i386 architecture enabled).
# Needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          zip unzip wine wine64 wine32:i386)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
