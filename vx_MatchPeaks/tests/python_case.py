"""vx_MatchPeaks's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np

import vx

from case_parts import Case, singles, with_cell


def valid(rng):
    templates, resolutions = int(rng.integers(1, 4)), int(rng.integers(1, 3))
    maps = []
    sizes = [(int(rng.integers(8, 30)), int(rng.integers(8, 30))) for _ in range(resolutions)]
    for r in range(resolutions):
        maps += [singles(rng, sizes[r], -5, 20) for _ in range(templates)]
    if rng.random() < 0.3:
        maps[-1][1, 2] = 1500.0  # printed on the console, and a detection
    return Case("vx_MatchPeaks",
                [vx.Cell(maps, (templates, resolutions)), float(rng.integers(1, 4)),
                 float(rng.uniform(5, 15))], 1)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [
        with_cell(case, 0, 0, None),  # an empty cell
        with_cell(case, 0, 0, case.args[0][0].astype(np.float64)),
    ]
