"""The same random calls through Octave's build and through Python: every
result, every array written in place, the console text and the error text
are the same, bit for bit."""
import contextlib
import io
import os
import subprocess

import numpy as np
import pytest
import scipy.io

import vx
from vx._call import IN_PLACE

import cases

CASES_PER_MODULE = 25
OCTAVE = os.environ.get("VX_OCTAVE_CLI")
OCTAVE_ROOT = os.environ.get("VX_OCTAVE_ROOT")

pytestmark = pytest.mark.skipif(not (OCTAVE and OCTAVE_ROOT),
                                reason="VX_OCTAVE_CLI and VX_OCTAVE_ROOT name the Octave build")


def generated(seed):
    rng = np.random.default_rng(seed)
    calls = [generator(rng) for generator in cases.VALID.values() for _ in range(CASES_PER_MODULE)]
    return calls + cases.failing(rng)


def to_mat(value):
    """What scipy.io.savemat writes as the same host value."""
    if isinstance(value, (list, tuple)):
        shape = getattr(value, "shape", (1, len(value)))
        cell = np.empty(shape, dtype=object)
        for i, item in enumerate(value):
            cell[np.unravel_index(i, shape, order="F")] = to_mat(item)
        return cell
    if isinstance(value, dict):
        return {k: to_mat(v) for k, v in value.items()}
    if value is None:
        return np.zeros((0, 0))  # how Octave holds an empty cell
    return value


def canonical(value):
    """A comparable form: classes, shapes and bytes; cells and structs element by element."""
    if isinstance(value, scipy.io.matlab.mat_struct):
        return ("struct", tuple((f, canonical(getattr(value, f))) for f in value._fieldnames))
    if isinstance(value, dict):
        return ("struct", tuple((f, canonical(v)) for f, v in value.items()))
    if isinstance(value, (list, tuple)):
        shape = getattr(value, "shape", (1, len(value)))
        return ("cell", shape, tuple(canonical(v) for v in value))
    if isinstance(value, np.ndarray) and value.dtype == object:
        items = [value[np.unravel_index(i, value.shape, order="F")] for i in range(value.size)]
        return ("cell", value.shape, tuple(canonical(v) for v in items))
    if value is None:
        return ("empty cell",)
    if isinstance(value, float):
        value = np.array([[value]])
    return ("array", value.dtype.str, value.shape, value.tobytes(order="F"))


def text(value):
    return "" if value.size == 0 else str(value.reshape(-1)[0])


def deep_copy(value, order):
    if isinstance(value, (list, tuple)):
        return vx.Cell([deep_copy(v, order) for v in value], getattr(value, "shape", (1, len(value))))
    if isinstance(value, dict):
        return {k: deep_copy(v, order) for k, v in value.items()}
    if isinstance(value, np.ndarray):
        return np.array(value, order=order)
    return value


def through_python(case, order):
    args = [deep_copy(a, order) for a in case.args]
    console = io.StringIO()
    outcome = {"ok": True, "message": "", "identifier": "", "results": ()}
    with contextlib.redirect_stdout(console):
        try:
            results = vx.call(case.module, *args, nout=case.nout, edition=os.environ["VX_EDITION_UNDER_TEST"])
            outcome["results"] = (() if case.nout == 0 else (results,) if case.nout == 1 else results)
        except vx.Error as e:
            outcome.update(ok=False, message=str(e), identifier=e.identifier or "")
    outcome["console"] = console.getvalue()
    outcome["args"] = args
    return outcome


def differences(case, python, octave):
    found = []
    if python["ok"] != bool(octave.ok):
        return [f"ok: Python {python['ok']}, Octave {bool(octave.ok)} ({python['message']!r} / {text(octave.message)!r})"]
    if python["console"] != text(octave.console):
        found.append(f"console: {python['console']!r} / {text(octave.console)!r}")
    # Arrays written in place: changed alike, or (after a failure) left alike.
    for position in IN_PLACE.get(case.module, ()):
        if canonical(python["args"][position]) != canonical(octave.args[0, position]):
            found.append(f"argument {position + 1} after the call")
    if not python["ok"]:
        # Octave drops the newline that ends an error message.
        if python["message"].removesuffix("\n") != text(octave.message):
            found.append(f"message: {python['message']!r} / {text(octave.message)!r}")
        if python["identifier"] != text(octave.identifier):
            found.append(f"identifier: {python['identifier']!r} / {text(octave.identifier)!r}")
        return found
    octave_results = [octave.results[0, i] for i in range(octave.results.size)]
    for i, (p, o) in enumerate(zip(python["results"], octave_results)):
        if canonical(p) != canonical(o):
            found.append(f"result {i + 1}")
    return found


@pytest.fixture(scope="module", params=vx.EDITIONS)
def compared(request, tmp_path_factory):
    edition = request.param
    os.environ["VX_EDITION_UNDER_TEST"] = edition
    calls = generated(20261221)
    folder = tmp_path_factory.mktemp(edition)
    scipy.io.savemat(folder / "cases.mat", {"cases": to_mat(
        [{"module": c.module, "args": to_mat(list(c.args)), "nout": float(c.nout)} for c in calls])},
        long_field_names=True)
    here = os.path.dirname(os.path.abspath(__file__))
    # The paths reach Octave as data, in the environment.
    script = ("addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_HERE')); "
              "octave_identity(getenv('VX_ARG_CASES'), getenv('VX_ARG_OUT'));")
    env = dict(os.environ, VX_ARG_MODULES=os.path.join(OCTAVE_ROOT, edition), VX_ARG_HERE=here,
               VX_ARG_CASES=str(folder / "cases.mat"), VX_ARG_OUT=str(folder / "out.mat"))
    subprocess.run([OCTAVE, "--no-gui", "--norc", "--quiet", "--no-window-system", "--eval", script],
                   check=True, capture_output=True, timeout=300, env=env)
    octave = scipy.io.loadmat(folder / "out.mat", struct_as_record=False, squeeze_me=False)["out"]
    report = {}
    for k, case in enumerate(calls):
        python = through_python(case, "C" if k % 2 else "F")
        found = differences(case, python, octave[0, k][0, 0])
        report.setdefault(case.module, []).append((python["ok"], found))
    return edition, report


@pytest.mark.parametrize("module", sorted(cases.VALID))
def test_every_result_is_identical_to_octaves(compared, module):
    edition, report = compared
    outcomes = report[module]
    differing = [found for _, found in outcomes if found]
    print(f"{edition} {module}: {len(outcomes)} calls ({sum(not ok for ok, _ in outcomes)} failing), "
          f"{len(differing)} differ")
    assert not differing, differing[:3]
    assert sum(ok for ok, _ in outcomes) >= CASES_PER_MODULE
