"""vx_PeakPool's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np


from case_parts import Case, map_cells, with_cell


def valid(rng):
    orient = int(rng.choice([4, 8, 9, 16]))
    scales = int(rng.integers(1, 3))
    h, w = int(rng.integers(6, 28)), int(rng.integers(6, 28))
    return Case("vx_PeakPool",
                [float(orient), map_cells(rng, 1, orient * scales, h, w), float(rng.integers(0, 4)),
                 float(rng.integers(0, 3)), float(rng.integers(1, 4))], 5)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_cell(case, 1, -1, case.args[1][-1].astype(np.float64))]
