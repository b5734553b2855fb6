#!/usr/bin/env bash
# Installs the Python package vx for Debian's /usr/bin/python3: the Debian
# packages it needs (tools/setup.sh), a build of the plug-ins and the package,
# and a copy of the package, its plug-ins (both editions) and our host library
# in a folder Python imports from:
#   bash tools/install-python.sh        as root: /usr/local/lib/python3.X/dist-packages
#                                       otherwise: the user's site folder (~/.local/lib/...)
#   bash tools/install-python.sh DIR    into DIR/vx (put DIR on PYTHONPATH)
# The installed package does not need the build folder afterwards.
# VX_INSTALL_BUILT=1 copies what $VX_BUILD_DIR holds without building (the tests use it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
python=/usr/bin/python3
if [ "${VX_INSTALL_BUILT:-0}" != 1 ]; then
  bash "$root/tools/setup.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WITH_PYTHON=ON \
        -DPython_EXECUTABLE=$python >/dev/null
  cmake --build "$build" -j "$(nproc)" --target vx_python_native vx_python_help
fi

if [ $# -ge 1 ]; then
  site=$1
elif [ "$(id -u)" -eq 0 ]; then
  site=$($python -c 'import site; print(site.getsitepackages()[0])')
else
  site=$($python -c 'import site; print(site.getusersitepackages())')
fi
target=$site/vx
rm -rf "$target"
mkdir -p "$target"
cp "$build"/python/vx/*.py "$build"/python/vx/_native*.so "$target/"
cp -L "$build"/host/libvxhost.so "$target/"
for edition in edition64 edition32; do
  mkdir -p "$target/modules/$edition"
  cp "$build"/modules/$edition/vx_*.so "$target/modules/$edition/"
done
echo "installed vx in $target"
# The check runs away from the tree, so only the installed copy can answer.
cd /
PYTHONPATH=$site${PYTHONPATH:+:$PYTHONPATH} $python -c \
  'import vx, numpy as np; vx.call("vx_ShapeWarp", 0, 1, 1, 0, *[np.zeros((1, 1), np.float32)] * 4, 8); print("vx", vx.__file__, "works")'
