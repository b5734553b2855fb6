#!/usr/bin/env bash
# The Windows builds, tested under Wine. Cross-builds every module, our own
# host and the entry test programs for x86-64 (build-windows/x64) and i686
# (build-windows/x86) with mingw-w64, runs every test program in Wine, and
# compares every module call they make, bit for bit, with the same programs
# on the Linux build: both sides log a digest of each call's arguments
# before and after it and of its outcome (VX_CALL_LOG), and the two sides
# must have logged the same calls (compared in sorted order, so that calls
# a test makes from several threads at once compare too). Both editions are built and tested on both
# architectures; the deliverables are the x86-64 default edition (.mexw64)
# and the i686 32-bit edition (.mexw32).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=${VX_BUILD_DIR:-$root/build}
windows=${VX_WINDOWS_BUILD_DIR:-$root/build-windows}
bash "$root/tools/build-windows.sh"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# Wine's own background processes keep the output of the command that
# started them open: start them here, with nothing attached.
wineboot -i </dev/null >/dev/null 2>&1

# Runs one test program with its calls logged; prints "<tests> <calls>".
run_logged() {  # <log> <program...>
  local log=$1 out
  shift
  : >"$log.raw"
  if ! out=$(VX_CALL_LOG=$log.raw "$@" 2>&1 </dev/null); then
    echo "$out" | grep -E '^\[  FAILED  \]|Failure|error' | head -20 >&2
    return 1
  fi
  sort "$log.raw" >"$log"
  echo "$(echo "$out" | tr -d '\r' | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p') $(wc -l <"$log")"
}
digest() { sha256sum "$1" | cut -c1-16; }
# The same calls on the same arguments, before and after (outcomes aside).
same_inputs() { cmp -s <(cut -d' ' -f1-3 "$1" | sort) <(cut -d' ' -f1-3 "$2" | sort); }
differing() { comm -23 "$1" "$2" | wc -l; }

# Every import of every plug-in, built and in the release zip, resolves as
# Windows resolves it (Wine would load a plug-in whose import is missing).
VX_WINDOWS_BUILD_DIR=$windows bash "$root/tools/package-windows.sh" >"$work/package.log"
mkdir -p "$work/zip"
(cd "$work/zip" && unzip -q "$(tail -1 "$work/package.log")")
bash "$root/tools/check-windows-imports.sh" "$windows" "$work/zip"

bash "$root/tools/build.sh"

declare -A passed=([x64]=0 [x86]=0)
failed=0
mkdir -p "$work/logs"
programs=$(cd "$windows/x64/bin" && ls ./*_test.exe | sed 's|^\./||; s|\.exe$||' | sort)
for program in $programs; do
  native=$(find "$linux" -name "$program" -type f -perm -u+x | head -1)
  if [ -z "$native" ]; then
    echo "$program: no Linux build to compare with" >&2
    failed=$((failed + 1))
    continue
  fi
  read -r tests calls < <(run_logged "$work/logs/$program.linux" "$native")
  line="$(printf '%-26s linux %4s tests %5s calls %s' "$program" "$tests" "$calls" \
          "$(digest "$work/logs/$program.linux")")"
  for arch in x64 x86; do
    log=$work/logs/$program.$arch
    if result=$(cd "$windows/$arch/bin" && run_logged "$log" wine "./$program.exe"); then
      read -r tests calls <<<"$result"
      if cmp -s "$log" "$work/logs/$program.linux"; then
        verdict="equal"
        passed[$arch]=$((passed[$arch] + tests))
      elif [ "$arch" = x86 ] && [ "$program" = limits_test ] && same_inputs "$log" "$work/logs/$program.linux"; then
        # The memory budget counts what the call would hold, pointers
        # included, so a 32-bit host names smaller figures (the test
        # expects those); every argument is the same.
        verdict="equal but for $(differing "$log" "$work/logs/$program.linux") memory figure(s) of 32-bit pointers"
        passed[$arch]=$((passed[$arch] + tests))
      else
        verdict="DIFFERENT"
        failed=$((failed + 1))
        diff "$work/logs/$program.linux" "$log" | head -6 >&2 || true
      fi
      line+="$(printf ' | %s %4s tests %5s calls %s %s' "$arch" "$tests" "$calls" "$(digest "$log")" "$verdict")"
    else
      line+=" | $arch FAILED"
      failed=$((failed + 1))
    fi
  done
  echo "$line"
done
echo "x64: ${passed[x64]} tests passed with every call equal to Linux; x86: ${passed[x86]}"

# The plug-ins with another copy of the compiler's runtime already loaded in
# the process (a MinGW-built plug-in or toolbox of the same session would
# have loaded it), and settings the host changes during the session. The
# runtime DLL and the thread library it needs lie in the current folder,
# where LoadLibrary finds them.
for arch in x64 x86; do
  cpu=$([ "$arch" = x64 ] && echo x86_64 || echo i686)
  runtime=$([ "$arch" = x64 ] && echo libgcc_s_seh-1.dll || echo libgcc_s_dw2-1.dll)
  folder=$work/runtime-$arch
  mkdir -p "$folder"
  cp "$("$cpu-w64-mingw32-g++-posix" -print-file-name="$runtime")" "$folder/"
  cp "/usr/$cpu-w64-mingw32/lib/libwinpthread-1.dll" "$folder/"
  if out=$(cd "$folder" && wine "$windows/$arch/bin/windows_plugin_check.exe" "$runtime" 2>&1 </dev/null); then
    tests=$(echo "$out" | tr -d '\r' | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p')
    echo "windows_plugin_check       $arch with $runtime loaded: $tests tests passed"
    passed[$arch]=$((passed[$arch] + tests))
  else
    echo "windows_plugin_check       $arch with $runtime loaded: FAILED (exit $?)"
    echo "$out" | tr -d '\r' | grep -E '^\[  FAILED  \]|Failure|error|^\[ RUN' | tail -20 >&2
    failed=$((failed + 1))
  fi
done
echo "windows: $((passed[x64] + passed[x86])) passed, $failed failed"
[ "$failed" -eq 0 ]
