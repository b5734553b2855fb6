"""vx_PatchCut's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np


from case_parts import Case, map_cells, singles, with_cell


def valid(rng):
    orient, scales = int(rng.integers(1, 6)), int(rng.integers(1, 3))
    h, w = int(rng.integers(10, 30)), int(rng.integers(10, 30))
    rows, cols = int(rng.integers(1, 12)), int(rng.integers(1, 12))
    return Case("vx_PatchCut",
                [map_cells(rng, 1, orient * scales, h, w), float(rng.uniform(0, h)), float(rng.uniform(0, w)),
                 float(rng.uniform(-3, 3)), float(rng.uniform(-0.5, 1.5)), float(rng.choice([-1.0, 1.0])),
                 singles(rng, (rows, cols), -8, 8), singles(rng, (rows, cols), -8, 8), float(orient),
                 float(scales), float(rows), float(cols)], 1)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_cell(case, 0, 0, case.args[0][0].astype(np.float64))]
