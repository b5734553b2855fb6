#!/usr/bin/env bash
# tools/detect.sh end to end: its errors for a missing image and a bad --top,
# then, on the astronaut photo with a template file that does not exist yet,
# the template learned and saved, the header and K detection lines, the best
# box on the face, and the picture. Then photos shared among processes: the
# lines of --jobs 1 in the photos' order, also when the template is learned
# first, and a photo that fails in the middle stops the lines there.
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
# Three crops of the photo, each with its own detections.
octave-cli --no-gui --norc --quiet --no-window-system --eval "
  warning('off', 'all');
  x = imread('$work/photo.png');
  imwrite(x(1:260, 120:380, :), '$work/a.png');
  imwrite(x(200:512, 1:300, :), '$work/b.png');
  imwrite(x(1:300, 212:512, :), '$work/c.png');
  imwrite(x(1:20, 1:20, :), '$work/tiny.png');"
times() { sed 's/ in [0-9.]* s$//'; }
bash "$root/tools/detect.sh" "$work"/{a,b,c}.png --top 4 --jobs 1 --pictures "$work/one" | times > "$work/one.txt"
[ "$(grep -c '^# ' "$work/one.txt")" = 3 ] || fail "--jobs 1: $(cat "$work/one.txt")"
bash "$root/tools/detect.sh" "$work"/{a,b,c}.png --top 4 --jobs 2 --pictures "$work/two" | times > "$work/two.txt"
diff "$work/one.txt" "$work/two.txt" || fail "--jobs 2 printed other lines than --jobs 1"
for p in a b c; do
  cmp "$work/one/${p}_faces.png" "$work/two/${p}_faces.png" || fail "--jobs 2 drew ${p}_faces.png otherwise"
done
VX_TEMPLATE=$work/fresh.mat bash "$root/tools/detect.sh" "$work"/{a,b,c}.png --top 4 --jobs 3 | times > "$work/fresh.txt"
diff <(echo "# learning the template into $work/fresh.mat"; cat "$work/one.txt") "$work/fresh.txt" ||
  fail "learning first, then --jobs 3, printed other lines"
if bash "$root/tools/detect.sh" "$work"/{a,tiny,c}.png --top 4 --jobs 3 > "$work/stop.txt" 2> "$work/err"; then
  fail "a photo smaller than the frame passed"
fi
grep -q "smaller than the template's frame" "$work/err" || fail "small photo: $(cat "$work/err")"
diff <(awk '/^# / && ++n == 2 {exit} {print}' "$work/one.txt") <(times < "$work/stop.txt") || fail "lines after the failing photo: $(cat "$work/stop.txt")"
echo "detect command: ok"
