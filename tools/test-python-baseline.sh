#!/usr/bin/env bash
# The Python tests (the face road against Octave among them) on NumPy's
# baseline loops: its AVX-512, AVX2 and FMA3 dispatch switched off. Run
# after tools/test.sh, on its build; prints the CPU features NumPy finds
# with its default dispatch and with these switched off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
features='import numpy.core._multiarray_umath as m; print(" ".join(k for k, v in m.__cpu_features__.items() if v))'
echo "NumPy finds: $(/usr/bin/python3 -c "$features")"
export NPY_DISABLE_CPU_FEATURES="AVX512F AVX512CD AVX512_SKX AVX512_CLX AVX512_CNL AVX512_ICL AVX2 FMA3"
echo "NumPy with NPY_DISABLE_CPU_FEATURES=\"$NPY_DISABLE_CPU_FEATURES\": $(/usr/bin/python3 -c "$features")"
VX_DATA_DIR=$(bash "$root/tools/fetch_data.sh")
export VX_DATA_DIR
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L python "$@"
