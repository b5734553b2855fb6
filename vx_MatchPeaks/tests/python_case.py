"""vx_MatchPeaks's random valid call for the Python tests (python/tests/cases.py
finds it through the module list)."""

import vx

from case_parts import Case, singles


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

