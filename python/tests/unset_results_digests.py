"""Prints a digest of every result of module calls through the Python
package (our own host's arrays, made with their values unset where a module
asks for that): each module's random valid calls and a few edge calls. Run
by tests/unset_results_test.sh, which compares the digests with fresh memory
filled with different bytes."""
import hashlib

import numpy as np

import vx

import cases

MODULES = ("vx_PeakPool", "vx_MatchScore", "vx_EnergyMaps", "vx_BlurResize", "vx_BestMatch")
CALLS_PER_MODULE = 12


def digest(value, h):
    if isinstance(value, (list, tuple)):
        h.update(f"cell {len(value)}:".encode())
        for item in value:
            digest(item, h)
    elif isinstance(value, dict):
        for name, item in value.items():
            h.update(name.encode())
            digest(item, h)
    elif value is None:
        h.update(b"none")
    else:
        array = np.asarray(value)
        h.update(f"{array.dtype} {array.shape}:".encode())
        h.update(array.tobytes(order="F"))


def record(n):
    column = np.zeros((n, 1), np.float32)
    return {f: column for f in ("selectedRow", "selectedCol", "selectedOri", "selectedScale",
                                "selectedLambda", "selectedLogZ")}


def edge_calls(rng):
    one = vx.Cell([np.full((1, 1), 2.5, np.float32)], (1, 1))
    maps = cases.map_cells(rng, 1, 4, 33, 17)
    return [("pool MAX1 alone", "vx_PeakPool", [4.0, maps, 2.0, 1.0, 2.0], 1),
            ("pool 1x1", "vx_PeakPool", [1.0, one, 3.0, 0.0, 1.0], 5),
            ("score no elements", "vx_MatchScore", [2.0, maps, vx.Cell([record(0)], (1, 1)), 1.0, 0.0], 1),
            ("energy 1x1", "vx_EnergyMaps", [vx.Cell([np.ones((1, 1))], (1, 1)),
                                             vx.Cell([np.ones((5, 5))], (1, 1)),
                                             vx.Cell([np.ones((5, 5))], (1, 1))], 1),
            ("resize 2x2 by 0.3", "vx_BlurResize", [np.array([[1.0, 2.0], [3.0, 4.0]]), 0.3], 1)]


def main():
    rng = np.random.default_rng(27)
    calls = [(f"{module} random {k}",) + tuple(cases.VALID[module](rng))
             for module in MODULES for k in range(CALLS_PER_MODULE)]
    for name, module, args, nout in calls + edge_calls(rng):
        h = hashlib.md5()
        digest(vx.call(module, *args, nout=nout), h)
        print(name, h.hexdigest())


if __name__ == "__main__":
    main()
