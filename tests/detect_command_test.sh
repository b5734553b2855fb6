#!/usr/bin/env bash
# apps/faces/detect.sh end to end: usage errors (status 2), then on the astronaut
# photo with a template file that does not exist yet, the template learned
# and saved, the header and K detection lines, the best box on the face, no
# picture without --pictures; the default threshold leaves the photo
# one line, the face's. Then a set of photos where some cannot be searched: each
# gets its error line on stdout and stderr, in place, the others their
# lines, status 1; photos shared among processes print the same lines and
# pictures, and pictures of photos with the same name stay apart. Last,
# names with quotes, semicolons, newlines, leading dashes and Octave code.
#   detect_command_test.sh <source root>   (with VX_DATA_DIR set, as tools/test.sh sets it)
set -euo pipefail
root=$1
: "${VX_DATA_DIR:?VX_DATA_DIR must name the data folder}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VX_TEMPLATE=$work/template.mat VX_SKIP_BUILD=1
fail() { echo "FAIL: $*" >&2; exit 1; }
detect() { bash "$root/apps/faces/detect.sh" "$@"; }

# Usage errors: one line, status 2, nothing searched.
while IFS='|' read -r args expect; do
  status=0
  # shellcheck disable=SC2086
  detect $args > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 2 ] || fail "detect.sh $args: status $status, not 2"
  grep -q -- "$expect" "$work/err" || fail "detect.sh $args: $(cat "$work/err")"
  [ ! -s "$work/out" ] && [ "$(wc -l < "$work/err")" = 1 ] || fail "detect.sh $args printed more"
done <<EOF2
|usage:
a.png --top|--top needs a value
a.png --top x|--top takes a whole number
a.png --threshold 1e|--threshold takes a number
a.png --jobs 0|--jobs takes a whole number
-x|unknown option -x
EOF2
detect --help | grep -q -- '--threshold T' || fail "--help does not list --threshold"
detect --help | grep -q '^Exit status' || fail "--help does not give the exit status"

cp "$VX_DATA_DIR/astronaut.png" "$work/photo.png"
(cd "$work" && bash "$root/apps/faces/detect.sh" --threshold 0 --top 3 photo.png) > "$work/out"
[ -s "$VX_TEMPLATE" ] || fail "the template was not saved"
grep -q "^# photo.png: 3 detections in [0-9.]* s$" <(grep -v "^# learning" "$work/out") || fail "header: $(cat "$work/out")"
[ "$(grep -cE '^[0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9.]+$' "$work/out")" = 3 ] || fail "lines: $(cat "$work/out")"
# The face's box (astronaut_face_box) is about rows 62-176, columns 174-288.
read -r top bottom left right score < <(grep -v '^#' "$work/out" | head -1)
[ "$top" -ge 50 ] && [ "$bottom" -le 195 ] && [ "$left" -ge 160 ] && [ "$right" -le 300 ] ||
  fail "best box $top $bottom $left $right is not on the face"
[ ! -e "$work/photo_faces.png" ] || fail "a picture beside the photo without --pictures"
detect "$work/photo.png" > "$work/out"
grep -q "^# $work/photo.png: 1 detections\? in [0-9.]* s$" "$work/out" ||
  fail "the default threshold: $(cat "$work/out")"
read -r top bottom left right score < <(grep -v '^#' "$work/out")
[ "$top" -ge 50 ] && [ "$bottom" -le 195 ] && [ "$left" -ge 160 ] && [ "$right" -le 300 ] ||
  fail "the default threshold's detection $top $bottom $left $right is not the face"

# Three crops, a folder, a missing file, a text file, a truncated photo, a
# photo too small, and a photo whose name starts with a dash.
mkdir -p "$work/x" "$work/folder"
VX_ARG_WORK=$work octave-cli --no-gui --norc --quiet --no-window-system --eval "
  warning('off', 'all');
  work = getenv('VX_ARG_WORK');
  x = imread(fullfile(work, 'photo.png'));
  imwrite(x(1:260, 120:380, :), fullfile(work, 'a.png'));
  imwrite(x(200:512, 1:300, :), fullfile(work, 'b.png'));
  imwrite(x(1:300, 212:512, :), fullfile(work, 'x', 'a.png'));
  imwrite(x(1:20, 1:20, :), fullfile(work, 'tiny.png'));
  imwrite(x, fullfile(work, 'whole.jpg'));"
echo "not a photo" > "$work/text.jpg"
head -c 20000 "$work/whole.jpg" > "$work/cut.jpg"
cp "$work/b.png" "$work/-b.png"
good=("$work/a.png" "$work/b.png" "$work/x/a.png")
all=("$work/a.png" "$work/folder" "$work/b.png" "$work/none.png" "$work/text.jpg" "$work/cut.jpg"
     "$work/tiny.png" "$work/x/a.png")
times() { sed 's/ in [0-9.]* s$//'; }
detect --threshold 0 --top 4 --jobs 1 --pictures "$work/one" "${good[@]}" | times > "$work/one.txt"
[ "$(grep -c '^# ' "$work/one.txt")" = 3 ] || fail "--jobs 1: $(cat "$work/one.txt")"
[ -s "$work/one/a_faces.png" ] && [ -s "$work/one/a_2_faces.png" ] && [ -s "$work/one/b_faces.png" ] ||
  fail "pictures: $(ls "$work/one")"
status=0
detect --threshold 0 --top 4 --jobs 3 --pictures "$work/three" "${all[@]}" > "$work/all.txt" 2> "$work/err" ||
  status=$?
[ "$status" = 1 ] || fail "photos with errors: status $status, not 1"
times < "$work/all.txt" > "$work/all-times.txt"
expect() {
  awk '/^# / {n++} n == 1' "$work/one.txt"
  echo "# $work/folder: error: is a directory"
  awk '/^# / {n++} n == 2' "$work/one.txt"
  echo "# $work/none.png: error: no such file"
}
diff <(expect) <(head -n "$(expect | wc -l)" "$work/all-times.txt") || fail "lines in order: $(cat "$work/all.txt")"
for reason in "text.jpg: error: read_photo: " "cut.jpg: error: read_photo: Premature end of JPEG" \
              "tiny.png: error: detect_faces: the image (20 x 20) is smaller"; do
  grep -q "^# $work/$reason" "$work/all.txt" || fail "no line '$reason': $(cat "$work/all.txt")"
  grep -q "^# $work/$reason" "$work/err" || fail "no line '$reason' on stderr: $(cat "$work/err")"
done
diff <(awk '/^# / {n++} n == 3' "$work/one.txt") <(awk '/^# / {n++} n == 8' "$work/all-times.txt") ||
  fail "the last photo's lines after the errors"
cmp "$work/one/a_2_faces.png" "$work/three/a_2_faces.png" || fail "--jobs 3 drew a_2_faces.png otherwise"
detect --threshold 0 --top 1 -- "$work/-b.png" | grep -q "^# $work/-b.png: 1 detections" ||
  fail "a photo named after --"

# Names are data: a checkout, build folder and template whose names hold a
# quote, a semicolon, a newline, a leading dash and Octave code, a picture
# folder and photos with all of these but the newline, give the same lines
# and pictures as plain names; a photo whose name holds a newline gets its
# error line.
odd=$work/$'-it\'s; error(\'pasted\'); x = \'\n-dir'
mkdir -p "$odd/checkout" "$work/odd"
ln -s "$root/tools" "$odd/checkout/tools"
ln -s "$root/apps" "$odd/checkout/apps"
ln -s "$(cd "${VX_BUILD_DIR:-$root/build}" && pwd)" "$odd/build"
cp "$VX_TEMPLATE" "$odd/template'; error('pasted'); '.mat"
photos=($'-a\'); error(\'pasted\'); %.png' "b;c'.png" $'d\ne.png')
for k in 0 1 2; do cp "$work/$(echo a b b | cut -d' ' -f$((k + 1))).png" "$work/odd/${photos[k]}"; done
status=0
(cd "$work/odd" && VX_BUILD_DIR=$odd/build VX_TEMPLATE=$odd/"template'; error('pasted'); '.mat" \
   bash "$odd/checkout/apps/faces/detect.sh" --threshold 0 --top 4 --jobs 2 --pictures "-pictures';" \
   -- "${photos[@]}") > "$work/odd.txt" 2> "$work/err" || status=$?
[ "$status" = 1 ] || fail "odd names: status $status: $(cat "$work/err")"
# Photo k of --jobs 1's lines, its header naming it otherwise.
renamed() {
  NAME=$2 awk -v k="$1" '/^# / { if (++n == k) { sub(/^# [^:]*: /, ""); print "# " ENVIRON["NAME"] ": " $0 }; next }
                         n == k' "$work/one.txt"
}
diff <(renamed 1 "${photos[0]}"; renamed 2 "${photos[1]}"
       printf '# %s: error: a tab or line break in its name\n' "${photos[2]}") <(times < "$work/odd.txt") ||
  fail "odd names gave other lines"
cmp "$work/one/a_faces.png" "$work/odd/-pictures';/-a'); error('pasted'); %_faces.png" &&
  cmp "$work/one/b_faces.png" "$work/odd/-pictures';/b;c'_faces.png" || fail "odd names: pictures"
echo "detect command: ok"
