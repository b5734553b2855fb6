"""vx_MatchScore's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""
import numpy as np

import vx

from case_parts import Case, map_cells, singles, whole, with_argument, with_cell


def template_record(rng, n, orient, scales):
    column = lambda v: v.reshape(n, 1)
    return {"selectedRow": column(whole(rng, -6, 6, n)), "selectedCol": column(whole(rng, -6, 6, n)),
            "selectedOri": column(whole(rng, 0, orient - 1, n)),
            "selectedScale": column(whole(rng, 0, scales - 1, n)),
            "selectedLambda": column(singles(rng, n, 0.1, 2)), "selectedLogZ": column(singles(rng, n))}


def valid(rng):
    orient, scales, count = int(rng.integers(2, 7)), int(rng.integers(1, 3)), int(rng.integers(1, 4))
    h, w = int(rng.integers(8, 30)), int(rng.integers(8, 30))
    templates = vx.Cell([template_record(rng, int(rng.integers(1, 11)), orient, scales)
                         for _ in range(count)], (count, 1))
    return Case("vx_MatchScore",
                [float(orient), map_cells(rng, 1, orient * scales, h, w, 0, 3), templates,
                 float(rng.integers(1, 3)), float(rng.uniform(0, 0.3))], 1)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    loud = vx.Cell([m.copy() for m in case.args[1]], case.args[1].shape)
    record = case.args[2][0]
    ori, scale = int(record["selectedOri"][0, 0]), int(record["selectedScale"][0, 0])
    loud[ori + int(case.args[0]) * scale][:] = 20000.0  # the scoring guard
    return [with_argument(case, 1, loud), with_cell(case, 1, 0, case.args[1][0].astype(np.int32))]
