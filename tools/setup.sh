#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need,
# when any is missing. Needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(build-essential cmake libgtest-dev libbenchmark-dev octave liboctave-dev
          python3-dev python3-pybind11 python3-numpy python3-pytest python3-scipy
          python3-pil python3-dask python3-distributed)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
