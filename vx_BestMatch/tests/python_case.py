"""vx_BestMatch's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""

import numpy as np

from case_parts import Case, map_cells, with_argument, with_cell


def valid(rng):
    count = int(rng.integers(2, 7))
    h, w = int(rng.integers(10, 40)), int(rng.integers(10, 40))
    neighbours = [rng.choice(count, int(rng.integers(1, count + 1)), replace=False)
                  .astype(np.int32).reshape(1, -1) for _ in range(count)]
    return Case("vx_BestMatch",
                [neighbours, map_cells(rng, 1, count, h, w, -5, 20), float(np.float32(rng.uniform(0, 0.5))),
                 rng.integers(4, 15, (count, 1)).astype(np.int32), float(rng.integers(1, 4))], 5)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [
        with_cell(case, 0, 0, case.args[0][0].astype(np.float64)),
        with_argument(case, 3, case.args[3].astype(np.float64)),
    ]
