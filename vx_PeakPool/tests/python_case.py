"""vx_PeakPool's random valid call for the Python tests (python/tests/cases.py
finds it through the module list)."""

from case_parts import Case, map_cells


def valid(rng):
    orient = int(rng.choice([4, 8, 9, 16]))
    scales = int(rng.integers(1, 3))
    h, w = int(rng.integers(6, 28)), int(rng.integers(6, 28))
    return Case("vx_PeakPool",
                [float(orient), map_cells(rng, 1, orient * scales, h, w), float(rng.integers(0, 4)),
                 float(rng.integers(0, 3)), float(rng.integers(1, 4))], 5)

