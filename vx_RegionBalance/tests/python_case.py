"""vx_RegionBalance's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""

from case_parts import Case, map_cells, with_argument


def valid(rng):
    h, w, n = int(rng.integers(6, 24)), int(rng.integers(6, 24)), int(rng.integers(1, 4))
    return Case("vx_RegionBalance",
                [float(h), float(w), float(n), float(rng.integers(0, 3)), float(rng.integers(0, 4)),
                 float(rng.integers(0, 4)), map_cells(rng, 1, n, h, w, 0, 5), float(rng.uniform(0, 0.5))], 0)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_argument(case, 2, 0.0)]
