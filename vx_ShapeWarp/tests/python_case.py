"""vx_ShapeWarp's random valid call for the Python tests (python/tests/cases.py
finds it through the module list)."""

from case_parts import Case, singles


def valid(rng):
    n = int(rng.integers(1, 40))
    shape = (n, 1) if rng.random() < 0.5 else (1, n)
    return Case("vx_ShapeWarp",
                [float(rng.integers(-2, 3)), float(rng.uniform(0.7, 1.3)), float(rng.uniform(0.7, 1.3)),
                 float(rng.uniform(-4, 4)), singles(rng, shape, -20, 20), singles(rng, shape, -20, 20),
                 singles(rng, shape, -10, 30), singles(rng, shape, 0, 3), float(rng.integers(1, 17))], 4)

