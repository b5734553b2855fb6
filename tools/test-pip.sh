#!/usr/bin/env bash
# pip as a Python user meets it, offline: in a fresh venv over Debian's
# python3 (its NumPy, SciPy, Pillow, setuptools, wheel and pybind11), `pip
# wheel` makes a wheel and `pip install` installs the tree; away from the
# tree the package imports, says its version three ways alike, calls modules
# of both editions from its own folder and has its commands, and its type
# stubs check a user's script (mypy, from Debian). pip uninstall
# removes it, and the wheel installs into a second venv and works there too.
# No index and no wheel folder are looked at: what the build needs comes
# from the system (tools/setup.sh). VX_PIP_PYTHON picks the interpreter.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=${VX_PIP_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset PIP_FIND_LINKS PIP_INDEX_URL PIP_EXTRA_INDEX_URL PIP_REQUIRE_VIRTUALENV
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
version=$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

"$python" -m venv --system-site-packages "$work/env"
pip=$work/env/bin/pip
echo "\$ pip wheel --no-build-isolation --no-index --no-deps -w WHEELS ."
"$pip" wheel --no-build-isolation --no-deps -w "$work/wheels" "$root" | grep -E '^(Created|Successfully)'
wheel=$(ls "$work"/wheels/vx-"$version"-*.whl)
echo "wheel: $(basename "$wheel"), $(du -k "$wheel" | cut -f1) kB"
# With the batch's extra: dask and distributed come from the system too.
echo "\$ pip install --no-build-isolation --no-index '.[batch]'"
"$pip" install --no-build-isolation "$root[batch]" | grep -E '^Successfully'
"$pip" show vx | grep -E '^(Name|Version|Requires|Location):'

# The installed copy answers, run where the tree cannot be imported.
check() {
  (cd "$work" && env -u PYTHONPATH "$1/bin/python" - "$version" "$1") <<'EOF'
import importlib.metadata, os, sys
import numpy as np
import vx
from vx import _call
version, env = sys.argv[1], os.path.realpath(sys.argv[2])
where = os.path.realpath(os.path.dirname(vx.__file__))
assert where.startswith(env + os.sep), where
assert vx.__version__ == importlib.metadata.version("vx") == version, (vx.__version__, version)
column = np.array([[1], [5], [5], [2]], np.float32)
for edition in vx.EDITIONS:
    assert os.path.realpath(_call._module_directory(edition)).startswith(where), edition
    pooled = vx.call("vx_PeakPool", 1, [column], 1, 0, 1, edition=edition)
    assert pooled[0][0].ravel().tolist() == [5, 5, 5, 5], pooled[0][0]
print("vx %s from %s: vx_PeakPool works in %s" % (vx.__version__, where, ", ".join(vx.EDITIONS)))
EOF
}
check "$work/env"
# The installed stubs (py.typed): a user's script type-checks, and wrong
# calls are caught before they run.
cat > "$work/use_vx.py" <<'EOF'
import numpy as np
import vx

stack = np.zeros((4, 12, 10), np.float32)
pooled: vx.PeakPoolResult = vx.peak_pool(4, stack, 1, 1, 2)
maps: vx.Cell = pooled.max1_maps
rows: np.ndarray = vx.shape_warp(0, 1, 1, 0, [1.0, 2.0], [0, 1], [0, 1], [0, 0], 8).warped_row
table = vx.match_peaks([np.zeros((8, 8), np.float32)], 1, 5.0).detections
print(table["score"], rows, len(maps))
EOF
printf 'import vx\nvx.match_peaks("maps", 1, 5.0, edition=64)\n' > "$work/misuse_vx.py"
type_check() {
  (cd "$work" && /usr/bin/python3 -m mypy --no-incremental --cache-dir=/dev/null \
     --python-executable "$work/env/bin/python" "$@")
}
type_check use_vx.py
(cd "$work" && "$work/env/bin/python" use_vx.py)
if type_check misuse_vx.py > "$work/misuse.txt"; then
  echo "mypy took wrong calls of vx.match_peaks" >&2; exit 1
fi
[ "$(grep -c 'incompatible type' "$work/misuse.txt")" = 2 ] || { cat "$work/misuse.txt" >&2; exit 1; }
echo "mypy refuses: $(grep -o 'Argument [^ ]* to "match_peaks" has incompatible type "[a-z]*"' "$work/misuse.txt" | paste -sd ';')"
for command in vx-detect vx-batch; do
  usage=$("$work/env/bin/$command" --help | head -1)
  echo "$usage"
  case "$usage" in "usage: $command "*) ;; *) echo "$command --help names another command" >&2; exit 1 ;; esac
done
"$pip" uninstall -y vx | grep -E '^ *Successfully'
for package in vx vxfaces; do
  if (cd "$work" && "$work/env/bin/python" -c "import $package" 2>/dev/null); then
    echo "$package still imports after pip uninstall" >&2; exit 1
  fi
done

"$python" -m venv --system-site-packages "$work/env2"
"$work/env2/bin/pip" install "$wheel" | grep -E '^Successfully'
check "$work/env2"
