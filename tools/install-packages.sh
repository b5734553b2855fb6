#!/usr/bin/env bash
# Installs the named Debian packages that are missing; does nothing when all
# are installed. Needs root (or sudo) only when something is missing.
#   bash tools/install-packages.sh [--i386] PACKAGE...
# --i386 enables Debian's i386 architecture first (for packages named :i386).
set -euo pipefail
i386=false
if [ "${1:-}" = "--i386" ]; then i386=true; shift; fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if $i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get -o DPkg::Lock::Timeout=600 update
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
