#!/usr/bin/env bash
# Fetches the photos of a list (lines 'package path', # starts a comment, as
# apps/faces/face_free.txt) into FOLDER, each under its file's name: the
# packages of photos not there yet are downloaded (not installed) and the
# photos taken out of them.
#   bash apps/faces/fetch_photos.sh LIST FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
list=$(grep -v '^#' "${1:?usage: fetch_photos.sh LIST FOLDER}" | awk 'NF')
folder=${2:?usage: fetch_photos.sh LIST FOLDER}
missing=$(echo "$list" | while read -r package path; do
  [ -s "$folder/$(basename "$path")" ] || echo "$package"; done | sort -u)
[ -n "$missing" ] || exit 0
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # apt's download user must be able to write here
for package in $missing; do
  (cd "$work" && bash "$root/tools/download_package.sh" "$package")
  deb=$(ls "$work"/${package}_*.deb)
  echo "$list" | while read -r pkg path; do
    [ "$pkg" = "$package" ] || continue
    dpkg-deb --fsys-tarfile "$deb" | tar -xf - -O "./$path" > "$work/raw"
    [ -s "$work/raw" ] || { echo "fetch_photos: $path is not in $package" >&2; exit 1; }
    mv "$work/raw" "$folder/$(basename "$path")"
  done
  rm -f "$deb"
done
