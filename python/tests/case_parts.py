"""What the random calls of the Python tests are made of: a call (Case) and
random arrays of the host classes. Each module's valid call is its own, in
vx_<Name>/tests/python_case.py; cases.py gathers them."""
import collections

import numpy as np

import vx

Case = collections.namedtuple("Case", "module args nout")


def singles(rng, shape, low=0.0, high=1.0):
    return rng.uniform(low, high, shape).astype(np.float32)


def whole(rng, low, high, shape):
    return rng.integers(low, high, shape, endpoint=True).astype(np.float32)


def map_cells(rng, rows, cols, h, w, low=0.0, high=1.0):
    return vx.Cell([singles(rng, (h, w), low, high) for _ in range(rows * cols)], (rows, cols))


def with_argument(case, position, value):
    """The call with argument `position` (0-based) replaced."""
    args = list(case.args)
    args[position] = value
    return case._replace(args=args)


def with_cell(case, position, index, value):
    """The call with cell `index` of argument `position` replaced."""
    cells = vx.Cell(list(case.args[position]), getattr(case.args[position], "shape", None))
    cells[index] = value
    return with_argument(case, position, cells)
