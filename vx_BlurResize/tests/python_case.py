"""vx_BlurResize's random valid call for the Python tests (python/tests/cases.py
finds it through the module list)."""
from case_parts import Case


def valid(rng):
    h, w = int(rng.integers(2, 40)), int(rng.integers(2, 40))
    return Case("vx_BlurResize", [rng.uniform(0, 1, (h, w)), float(rng.uniform(0.05, 2.0))], 1)
