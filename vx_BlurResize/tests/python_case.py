"""vx_BlurResize's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
from case_parts import Case, with_argument


def valid(rng):
    h, w = int(rng.integers(2, 40)), int(rng.integers(2, 40))
    return Case("vx_BlurResize", [rng.uniform(0, 1, (h, w)), float(rng.uniform(0.05, 2.0))], 1)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_argument(case, 1, 0.0)]
