"""Random argument lists for every module, valid ones and failing ones.

Each generator takes a NumPy Generator and returns a Case; they are the
modules' own (vx_<Name>/tests/python_case.py). Arguments are
NumPy arrays of the host classes, Python floats, Cells, lists and dicts:
what vx.call takes and what a .mat file carries to Octave unchanged.
"""
import importlib.util
import os

from vx._tables import MODULES

from case_parts import Case, map_cells, singles, whole  # noqa: F401 (for the tests)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _calls_of(module):
    """valid() and failing() of the module's vx_<Name>/tests/python_case.py."""
    path = os.path.join(ROOT, module, "tests", "python_case.py")
    spec = importlib.util.spec_from_file_location(module + "_python_case", path)
    case = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(case)
    return case.valid, case.failing


# Every module of the package's table (the build's module list), in its order.
_CALLS = {module: _calls_of(module) for _, module, _, _, _ in MODULES}
VALID = {module: valid for module, (valid, _) in _CALLS.items()}


def failing(rng):
    """Calls that end through the error exit, some after printing: each
    module's, made from a valid call of it."""
    return [call for valid, failing_of in _CALLS.values() for call in failing_of(valid(rng))]
