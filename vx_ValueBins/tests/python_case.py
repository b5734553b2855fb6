"""vx_ValueBins's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""

import numpy as np

from case_parts import Case, map_cells, singles, with_argument


def valid(rng):
    rows, cols = int(rng.integers(1, 3)), int(rng.integers(1, 3))
    h, w, bins = int(rng.integers(4, 20)), int(rng.integers(4, 20)), int(rng.integers(2, 16))
    maps = map_cells(rng, rows, cols, h, w, -1, 5)
    maps[0][0, 0] = np.nan  # NaN goes to the last bin
    return Case("vx_ValueBins",
                [float(rows), float(cols), maps, float(rng.integers(0, 3)), float(h), float(w),
                 float(rng.uniform(0.05, 0.5)), float(bins), singles(rng, (bins, 1), 0, 2),
                 float(rng.uniform(0.5, 4))], 0)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_argument(case, 7, 0.0)]
