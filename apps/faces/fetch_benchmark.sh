#!/usr/bin/env bash
# Fetches the face benchmark's photos (apps/faces/face_benchmark.txt) into
# <data>/benchmark, once, the way tools/fetch_data.sh fetches the demo's
# images: each Debian package is downloaded (not installed), only the listed
# files are unpacked, a listed crop is cut out and saved as PNG, and the
# package is removed. The data folder is $VX_DATA_DIR, or
# ${XDG_CACHE_HOME:-$HOME/.cache}/vx-data; the script prints the benchmark
# folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
list=$root/apps/faces/face_benchmark.txt
data=${VX_DATA_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vx-data}
folder=$data/benchmark
# One line per photo: photo package path crop (four numbers or -).
photos=$(grep -v '^#' "$list" | awk 'NF { crop = ($5 == "-") ? "-" : $5 " " $6 " " $7 " " $8;
  print $2, $3, $4, crop }' | sort -u)

missing=$(echo "$photos" | while read -r photo rest; do
  [ -s "$folder/$photo" ] || echo "$photo"; done)
if [ -z "$missing" ]; then
  echo "$folder"
  exit 0
fi

mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # apt's download user must be able to write here
cd "$work"
for package in $(echo "$photos" | awk '{print $2}' | sort -u); do
  bash "$root/tools/download_package.sh" "$package"
  deb=$(ls "$work"/${package}_*.deb)
  echo "$photos" | while read -r photo pkg path crop; do
    [ "$pkg" = "$package" ] || continue
    dpkg-deb --fsys-tarfile "$deb" | tar -xf - -O "./$path" > "$work/raw"
    [ -s "$work/raw" ] || { echo "fetch_benchmark: $path is not in $package" >&2; exit 1; }
    if [ "$crop" = "-" ]; then
      mv "$work/raw" "$folder/$photo"
    else
      mv "$work/raw" "$work/raw.${path##*.}"
      read -r top bottom left right <<< "$crop"
      VX_ARG_RAW=$work/raw.${path##*.} VX_ARG_CROPPED=$work/$photo \
      octave-cli --no-gui --norc --quiet --no-window-system --eval "
        img = imread(getenv('VX_ARG_RAW'));
        imwrite(img($top + 1:$bottom, $left + 1:$right, :), getenv('VX_ARG_CROPPED'));"
      mv "$work/$photo" "$folder/$photo"
    fi
  done
  rm -f "$deb"
done
echo "$folder"
