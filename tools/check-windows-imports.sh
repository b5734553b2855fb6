#!/usr/bin/env bash
# Resolves every import of every Windows plug-in as Windows resolves it when
# it loads the DLL: each DLL a plug-in names must be the host's libmx.dll or
# libmex.dll or one of Windows' own (KERNEL32.dll, msvcrt.dll), and each name
# it imports must be in that DLL's export table. Wine would load a plug-in
# with a missing import and point the import at a stub, so runs under Wine
# prove nothing about imports.
#
#   check-windows-imports.sh <windows build folder> [<unzipped release folder>]
#
# The host's DLLs are our own host's (<build>/<arch>/bin), whose export
# tables hold the names the host publishes (windows/*.def); Windows' own
# are Wine's copies. A function that takes or gives a size or an index is
# published only under versioned names (<name>_700 with int sizes, <name>_730
# with size_t), so an import of its plain name is refused, and our own
# libmx.dll must not export that name either. Checks the built plug-ins of
# both architectures (modules and test modules) and, when given, the
# release's stripped copies. Each plug-in exports mexFunction and
# mexfilerequiredapiversion and nothing else.
set -euo pipefail
windows=$1
release=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wine_dll() {  # <arch> <dll>: Wine's copy of one of Windows' own DLLs
  local folder base
  case $1 in
    x64) folder=x86_64-windows ;;
    x86) folder=i386-windows ;;
  esac
  for base in /usr/lib/x86_64-linux-gnu/wine /usr/lib/i386-linux-gnu/wine /usr/lib/wine /usr/lib64/wine; do
    [ -f "$base/$folder/$2" ] && { echo "$base/$folder/$2"; return; }
  done
  echo "no Wine copy of $2 for $1" >&2
  return 1
}
exports_of() {  # <objdump> <dll>
  "$1" -p "$2" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\t\[ *[0-9]*\] //p' | sort -u
}
imports_of() {  # <objdump> <dll>: "<DLL> <name>" per import
  "$1" -p "$2" | awk '/^\tDLL Name: / { dll = $3; next }
                      /^$/ { dll = "" }
                      dll != "" && /^\t[0-9a-f]+\t/ { n = split($0, f, /[ \t]+/); print dll, f[n] }'
}
lower() { echo "$1" | tr '[:upper:]' '[:lower:]'; }

versioned="mxCreateCellArray mxCreateNumericArray mxGetCell mxGetDimensions mxGetField mxGetNumberOfDimensions mxSetCell"
failures=0
checked=0
fail() { echo "$1" >&2; failures=$((failures + 1)); }
for arch in x64 x86; do
  tool=$([ "$arch" = x64 ] && echo x86_64 || echo i686)-w64-mingw32-objdump
  suffix=$([ "$arch" = x64 ] && echo mexw64 || echo mexw32)
  edition=$([ "$arch" = x64 ] && echo edition64 || echo edition32)
  tables=$work/$arch
  mkdir -p "$tables"
  for dll in libmx.dll libmex.dll; do
    exports_of "$tool" "$windows/$arch/bin/$dll" >"$tables/$dll"
  done
  for name in $versioned; do
    if grep -qxF "$name" "$tables/libmx.dll"; then
      fail "$arch libmx.dll: exports $name, which the host exports only as ${name}_700 or ${name}_730"
      grep -vxF "$name" "$tables/libmx.dll" >"$tables/libmx.tmp" || true
      mv "$tables/libmx.tmp" "$tables/libmx.dll"
    fi
  done
  for own in kernel32.dll msvcrt.dll; do
    exports_of "$tool" "$(wine_dll "$arch" "$own")" >"$tables/$own"
  done
  plugins=("$windows/$arch"/modules/*/vx_*."$suffix" "$windows/$arch"/test_modules/vx_*."$suffix")
  [ -n "$release" ] && plugins+=("$release"/*/"$edition"/vx_*."$suffix")
  for plugin in "${plugins[@]}"; do
    [ -f "$plugin" ] || { fail "$plugin: missing"; continue; }
    checked=$((checked + 1))
    where=${plugin#"$windows/"}
    [ -n "$release" ] && where=${where#"$release/"}
    exports=$(exports_of "$tool" "$plugin" | tr '\n' ' ')
    [ "$exports" = "mexFunction mexfilerequiredapiversion " ] || fail "$where: exports $exports"
    while read -r dll name; do
      table=$tables/$(lower "$dll")
      if [ ! -f "$table" ]; then
        fail "$where: imports $name from $dll, which is neither the host's nor Windows' own"
      elif [ "$name" = "<none>" ]; then
        fail "$where: imports by number from $dll"
      elif [[ " $versioned " == *" $name "* ]]; then
        fail "$where: imports $name from $dll, which the host exports only as ${name}_700 or ${name}_730"
      elif ! grep -qxF "$name" "$table"; then
        fail "$where: imports $name from $dll, which does not export it"
      fi
    done < <(imports_of "$tool" "$plugin")
  done
done
if [ "$failures" -ne 0 ]; then
  echo "windows imports: $failures import(s) or export(s) of $checked plug-ins that Windows would refuse" >&2
  exit 1
fi
echo "windows imports: $checked plug-ins (x64 and x86${release:+, built and released}): every import resolves against libmx.dll, libmex.dll, KERNEL32.dll and msvcrt.dll; each exports mexFunction and mexfilerequiredapiversion"
