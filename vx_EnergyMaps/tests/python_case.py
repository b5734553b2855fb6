"""vx_EnergyMaps's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np

import vx

from case_parts import Case, with_cell


def valid(rng):
    orient, side, images = int(rng.integers(1, 5)), int(rng.choice([1, 3, 5])), int(rng.integers(1, 3))
    h, w = int(rng.integers(1, 20)), int(rng.integers(1, 20))
    filters = lambda: vx.Cell([rng.uniform(-1, 1, (side, side)) for _ in range(orient)], (orient, 1))
    return Case("vx_EnergyMaps",
                [vx.Cell([rng.uniform(0, 1, (h, w)) for _ in range(images)], (1, images)), filters(),
                 filters()], 1)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_cell(case, 0, 0, case.args[0][0].astype(np.float32))]
