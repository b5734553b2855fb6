#!/usr/bin/env bash
# tools/detect.sh end to end: its errors for a missing image and a bad --top,
# then, on the astronaut photo with a template file that does not exist yet,
# the template learned and saved, the header and K detection lines, the best
# box on the face, and the picture.
#   detect_command_test.sh <source root>   (with VX_DATA_DIR set, as tools/test.sh sets it)
set -euo pipefail
root=$1
: "${VX_DATA_DIR:?VX_DATA_DIR must name the data folder}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VX_TEMPLATE=$work/template.mat VX_SKIP_BUILD=1
fail() { echo "FAIL: $*" >&2; exit 1; }

if bash "$root/tools/detect.sh" "$work/none.png" 2> "$work/err"; then fail "a missing image passed"; fi
grep -q "no such image: $work/none.png" "$work/err" || fail "missing image: $(cat "$work/err")"
if bash "$root/tools/detect.sh" "$VX_DATA_DIR/astronaut.png" --top x 2> "$work/err"; then fail "--top x passed"; fi
grep -q "whole number" "$work/err" || fail "bad --top: $(cat "$work/err")"

cp "$VX_DATA_DIR/astronaut.png" "$work/photo.png"
bash "$root/tools/detect.sh" "$work/photo.png" --top 3 > "$work/out"
[ -s "$VX_TEMPLATE" ] || fail "the template was not saved"
grep -q "^# $work/photo.png: 3 detections in [0-9.]* s$" "$work/out" || fail "header: $(cat "$work/out")"
[ "$(grep -cE '^-?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+ [0-9.]+$' "$work/out")" = 3 ] || fail "lines: $(cat "$work/out")"
# The face's box (astronaut_face_box) is about rows 62-176, columns 174-288.
read -r top bottom left right score < <(grep -v '^#' "$work/out" | head -1)
[ "$top" -ge 50 ] && [ "$bottom" -le 195 ] && [ "$left" -ge 160 ] && [ "$right" -le 300 ] ||
  fail "best box $top $bottom $left $right is not on the face"
[ -s "$work/photo_faces.png" ] || fail "no picture beside the photo"
echo "detect command: ok"
