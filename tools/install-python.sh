#!/usr/bin/env bash
# Installs the Python package vx for Debian's /usr/bin/python3: the Debian
# packages it needs (tools/setup.sh), a build of the plug-ins and the package,
# and a copy of the package, its plug-ins (both editions) and our host library
# in a folder Python imports from:
#   bash tools/install-python.sh        as root: /usr/local/lib/python3.X/dist-packages
#                                       otherwise: the user's site folder (~/.local/lib/...)
#   bash tools/install-python.sh DIR    into DIR/vx (put DIR on PYTHONPATH)
# A folder vx that an earlier install made is replaced (its file .vx-installed
# lists what it holds); any other non-empty DIR/vx is refused, as is a DIR/vx
# that holds this tree or its build.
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
# .vx-installed lists what an install put in the folder; only those files are
# ever removed, and a folder holding anything else is left alone.
marker=.vx-installed
refuse() { echo "install-python.sh: will not install into $target: $*" >&2; exit 1; }
mkdir -p -- "$site"
real_target=$(cd -- "$site" && pwd -P)/vx
for tree in "$root" "$build"; do
  [ -d "$tree" ] || continue
  case "$(cd -- "$tree" && pwd -P)/" in
    "$real_target"/*) refuse "it holds $tree, which this install reads from" ;;
  esac
done
if [ -L "$target" ] || { [ -e "$target" ] && [ ! -d "$target" ]; }; then
  refuse "it is not a folder"
fi
# Our host library goes under its SONAME, the name _native asks the loader for.
soname=$(readlink -- "$build/host/libvxhost.so" || true)
host_library=$build/host/${soname:-libvxhost.so}
sources=("$build"/python/vx/*.py "$build"/python/vx/_native*.so "$host_library")
for edition in edition64 edition32; do sources+=("$build"/modules/$edition/vx_*.so); done
for file in "${sources[@]}"; do
  [ -f "$file" ] || { echo "install-python.sh: $file is missing: build first" >&2; exit 1; }
done
# An earlier install is removed only when the folder holds nothing but what
# its list names (and the byte code Python compiled from it).
if [ -d "$target" ] && [ -n "$(ls -A -- "$target")" ]; then
  [ -f "$target/$marker" ] || refuse "it holds files that no install of vx put there"
  while IFS= read -r -d '' path; do
    entry=${path#"$target"/}
    if [ -L "$path" ] || { [ ! -f "$path" ] && [ ! -d "$path" ]; }; then
      refuse "it holds $entry, which is not a plain file or folder"
    fi
    case "$entry" in
      "$marker"|modules|modules/edition64|modules/edition32|__pycache__|__pycache__/*.pyc) ;;
      *) grep -qxF -- "$entry" "$target/$marker" || refuse "it holds $entry, which no install of vx put there" ;;
    esac
  done < <(find "$target" -mindepth 1 -print0)
  while IFS= read -r file; do
    case "/$file/" in //|*/../*|*/./*) refuse "its $marker names '$file'" ;; esac
    rm -f -- "$target/$file"
  done < "$target/$marker"
  rm -f -- "$target/$marker" "$target"/__pycache__/*.pyc
  rmdir -- "$target/__pycache__" "$target/modules/edition64" "$target/modules/edition32" \
    "$target/modules" 2>/dev/null || true
fi
mkdir -p -- "$target/modules/edition64" "$target/modules/edition32"
# The list comes first, so that an install that stops half way is still removable.
for file in "${sources[@]}"; do
  case "$file" in
    "$build"/modules/*) echo "modules/${file#"$build"/modules/}" ;;
    *) basename -- "$file" ;;
  esac
done > "$target/$marker"
cp -- "$build"/python/vx/*.py "$build"/python/vx/_native*.so "$target/"
cp -L -- "$host_library" "$target/"
for edition in edition64 edition32; do
  cp -- "$build"/modules/$edition/vx_*.so "$target/modules/$edition/"
done
echo "installed vx in $target"
# The check runs away from the tree, so only the installed copy can answer.
cd /
PYTHONPATH=$site${PYTHONPATH:+:$PYTHONPATH} $python -c \
  'import vx, numpy as np; vx.call("vx_ShapeWarp", 0, 1, 1, 0, *[np.zeros((1, 1), np.float32)] * 4, 8); print("vx", vx.__file__, "works")'
