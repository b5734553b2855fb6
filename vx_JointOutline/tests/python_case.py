"""vx_JointOutline's random valid call for the Python tests, and the failing calls
made from it (python/tests/cases.py finds them through the module list)."""

import numpy as np

import vx

from case_parts import Case, map_cells, singles, with_cell


def valid(rng):
    orient, images = int(rng.choice([4, 6, 8])), int(rng.integers(1, 4))
    sub, half, reach = int(rng.integers(1, 3)), int(rng.integers(1, 3)), int(rng.integers(0, 2))
    h, w = int(rng.integers(16, 30)), int(rng.integers(16, 30))
    elements, table = int(rng.integers(2, 9)), int(rng.integers(8, 33))
    sum1 = map_cells(rng, images, orient, h, w)
    _, _, shift_row, shift_col, shift_ori = vx.call(
        "vx_PeakPool", float(orient), vx.Cell(sum1[::images], (1, orient)),
        float(rng.integers(1, 3)), float(rng.integers(0, 2)), float(sub))
    shifts = shift_row[-1].size
    mh, mw = h // sub, w // sub
    max1 = map_cells(rng, images, orient, mh, mw, 0, 2)
    trace = vx.Cell([rng.integers(0, shifts, (mh, mw)).astype(np.int32) for _ in max1], max1.shape)
    outs = [np.zeros((1, elements), np.float32) for _ in range(5)]
    return Case("vx_JointOutline",
                [float(orient), float(reach), 0.0, float(sub), float(elements), np.zeros((1, 1)),
                 float(rng.uniform(0, 0.5)), float(images), float(h), float(w), sum1, max1, trace,
                 float(half), map_cells(rng, orient, orient, 4 * half + 1, 4 * half + 1),
                 map_cells(rng, 1, orient, 2 * half + 1, 2 * half + 1), float(table),
                 singles(rng, (table, 1), 0, 4), np.linspace(0, 2, table, dtype=np.float32)[:, None],
                 singles(rng, (table, 1)), *outs, np.zeros((h, w), np.float32),
                 map_cells(rng, 1, images, h, w, 0, 0), shift_row, shift_col, shift_ori], 0)


def failing(case):
    """Calls made from a valid one that end through the error exit."""
    return [
        with_cell(case, 10, 0, case.args[10][0].astype(np.float64)),
        with_cell(case, 12, 0, case.args[12][0].astype(np.float32)),
        with_cell(case, 28, 0, case.args[28][0].astype(np.float64)),
    ]
