#!/bin/sh
# Runs a command that prints one digest line per module call three times:
# as it is, then with the C library filling every block it hands out with
# 0xAA, then with 0x55 (its per-thread cache off, so that small blocks are
# filled too). An array made with its values unset comes from such a block,
# so a value a module leaves unwritten changes its call's digest between the
# runs; the test fails unless all three print the same lines.
#   unset_results_test.sh <command> [arguments...]
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$@" > "$out/as_is"
GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.perturb=85 "$@" > "$out/filled_aa"
GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.perturb=170 "$@" > "$out/filled_55"
calls=$(wc -l < "$out/as_is")
if [ "$calls" -eq 0 ]; then
  echo "no digest printed"
  exit 1
fi
status=0
for fill in aa 55; do
  if ! diff "$out/as_is" "$out/filled_$fill" > "$out/diff"; then
    echo "calls whose results change when fresh memory holds 0x$fill:"
    cat "$out/diff"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$calls passed, 0 failed"
exit "$status"
