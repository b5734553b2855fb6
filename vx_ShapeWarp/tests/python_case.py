"""vx_ShapeWarp's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np


from case_parts import Case, singles, with_argument


def valid(rng):
    n = int(rng.integers(1, 40))
    shape = (n, 1) if rng.random() < 0.5 else (1, n)
    return Case("vx_ShapeWarp",
                [float(rng.integers(-2, 3)), float(rng.uniform(0.7, 1.3)), float(rng.uniform(0.7, 1.3)),
                 float(rng.uniform(-4, 4)), singles(rng, shape, -20, 20), singles(rng, shape, -20, 20),
                 singles(rng, shape, -10, 30), singles(rng, shape, 0, 3), float(rng.integers(1, 17))], 4)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [with_argument(case, 4, case.args[4].astype(np.float64))]
