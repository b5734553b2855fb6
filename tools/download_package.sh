#!/usr/bin/env bash
# Downloads a Debian package's .deb (not installed) into the current folder:
#   bash tools/download_package.sh PACKAGE
# A fresh machine may have no package lists yet: then they are updated first
# (as root, or through sudo). The folder must be writable by apt's download
# user.
set -euo pipefail
package=${1:?usage: download_package.sh PACKAGE}
apt=(apt-get -o DPkg::Lock::Timeout=600)
if ! "${apt[@]}" download "$package" >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo "${apt[@]}" update >/dev/null
  "${apt[@]}" download "$package" >/dev/null 2>&1 || "${apt[@]}" download "$package"
fi
