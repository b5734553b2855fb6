"""Random argument lists for every module, valid ones and failing ones.

Each generator takes a NumPy Generator and returns a Case; the valid ones
are the modules' own (vx_<Name>/tests/python_case.py). Arguments are
NumPy arrays of the host classes, Python floats, Cells, lists and dicts:
what vx.call takes and what a .mat file carries to Octave unchanged.
"""
import importlib.util
import os

import numpy as np

import vx
from vx._tables import MODULES

from case_parts import Case, map_cells, singles, whole  # noqa: F401 (for the tests)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _valid_call(module):
    """valid() of the module's vx_<Name>/tests/python_case.py."""
    path = os.path.join(ROOT, module, "tests", "python_case.py")
    spec = importlib.util.spec_from_file_location(module + "_python_case", path)
    case = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(case)
    return case.valid


# Every module of the package's table (the build's module list), in its order.
VALID = {module: _valid_call(module) for _, module, _, _, _ in MODULES}


def _with(case, position, value):
    args = list(case.args)
    args[position] = value
    return case._replace(args=args)


def _with_cell(case, position, index, value):
    cells = vx.Cell(list(case.args[position]), getattr(case.args[position], "shape", None))
    cells[index] = value
    return _with(case, position, cells)


def failing(rng):
    """Calls that end through the error exit, some after printing."""
    score = VALID["vx_MatchScore"](rng)
    loud = vx.Cell([m.copy() for m in score.args[1]], score.args[1].shape)
    record = score.args[2][0]
    ori, scale = int(record["selectedOri"][0, 0]), int(record["selectedScale"][0, 0])
    loud[ori + int(score.args[0]) * scale][:] = 20000.0  # the scoring guard
    pool = VALID["vx_PeakPool"](rng)
    outline = VALID["vx_JointOutline"](rng)
    peaks = VALID["vx_MatchPeaks"](rng)
    best = VALID["vx_BestMatch"](rng)
    cut = VALID["vx_PatchCut"](rng)
    warp = VALID["vx_ShapeWarp"](rng)
    balance = VALID["vx_RegionBalance"](rng)
    bins = VALID["vx_ValueBins"](rng)
    energy = VALID["vx_EnergyMaps"](rng)
    resize = VALID["vx_BlurResize"](rng)
    return [
        _with_cell(pool, 1, -1, pool.args[1][-1].astype(np.float64)),
        _with(score, 1, loud),
        _with_cell(score, 1, 0, score.args[1][0].astype(np.int32)),
        _with_cell(outline, 10, 0, outline.args[10][0].astype(np.float64)),
        _with_cell(outline, 12, 0, outline.args[12][0].astype(np.float32)),
        _with_cell(outline, 28, 0, outline.args[28][0].astype(np.float64)),
        _with_cell(peaks, 0, 0, None),  # an empty cell
        _with_cell(peaks, 0, 0, peaks.args[0][0].astype(np.float64)),
        _with_cell(best, 0, 0, best.args[0][0].astype(np.float64)),
        _with(best, 3, best.args[3].astype(np.float64)),
        _with_cell(cut, 0, 0, cut.args[0][0].astype(np.float64)),
        _with(warp, 4, warp.args[4].astype(np.float64)),
        _with(balance, 2, 0.0),
        _with(bins, 7, 0.0),
        _with_cell(energy, 0, 0, energy.args[0][0].astype(np.float32)),
        _with(resize, 1, 0.0),
    ]
