#!/usr/bin/env bash
# Fetches the face demo's images into a cache folder outside the tree, once:
#   lfw_subset.npy  200 grey 25 x 25 images (100 faces, then 100 non-faces)
#   astronaut.png   a 512 x 512 colour photograph with one face
#   and 12 photographs without human faces (a cat, a cup, a rocket, a
#   motorcycle, bricks, grass, gravel, coins, text, a page, stars, tissue),
#   on which apps/faces/host/window_penalty.m measures the detector's windowPenalty
# All are data files of a Debian package; the package is downloaded (not
# installed), only these files are unpacked, and the package is removed.
# The folder is $VX_DATA_DIR, or ${XDG_CACHE_HOME:-$HOME/.cache}/vx-data;
# the script prints it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${VX_DATA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vx-data}
package=python3-skimage
inside=usr/lib/python3/dist-packages/skimage/data
files=(lfw_subset.npy astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png
       brick.png grass.png gravel.png coins.png text.png page.png hubble_deep_field.jpg ihc.png)

have_all() {
  for f in "${files[@]}"; do [ -s "$data/$f" ] || return 1; done
}
if have_all; then
  echo "$data"
  exit 0
fi

mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # apt's download user must be able to write here
cd "$work"
bash "$root/tools/download_package.sh" "$package"
deb=$(ls "$work"/${package}_*.deb)
for f in "${files[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xf - -O "./$inside/$f" > "$work/$f"
  [ -s "$work/$f" ] || { echo "fetch_data: $f is not in $package" >&2; exit 1; }
  mv "$work/$f" "$data/$f"
done
echo "$data"
