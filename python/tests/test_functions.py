"""The functions named after the modules: the same calls as vx.call, with
keyword arguments, checks before any work and named-tuple results."""
import ast
import inspect
import os
import re

import numpy as np
import pytest

import vx
from vx._call import IN_PLACE
from vx._modules import FUNCTIONS
from vx._table import _MODULES

import cases
from test_octave_identity import canonical, deep_copy

MODULE_OF = {name: module for name, module, _, _ in _MODULES}


def host_form(value):
    """A function's result as vx.call gives it: a detection table as its k x n
    single columns, a 1-D vector as n x 1."""
    if isinstance(value, np.ndarray) and value.dtype.names:
        return np.asfortranarray(np.stack([value[f] for f in value.dtype.names]).astype(np.float32))
    if isinstance(value, np.ndarray) and value.ndim == 1:
        return value.reshape(-1, 1)
    return value


@pytest.mark.parametrize("name", sorted(FUNCTIONS))
def test_each_function_gives_what_its_module_gives(name, rng):
    module = MODULE_OF[name]
    function = FUNCTIONS[name]
    parameters = [p for p in inspect.signature(function).parameters if p != "edition"]
    for _ in range(3):
        case = cases.VALID[module](rng)
        direct = [deep_copy(a, "F") for a in case.args]
        layered = [deep_copy(a, "C") for a in case.args]
        expected = vx.call(module, *direct, nout=case.nout)
        got = function(**dict(zip(parameters, layered)))
        if case.nout == 0:
            assert got is None
        else:
            expected = expected if case.nout > 1 else (expected,)
            assert type(got).__name__.endswith("Result") and len(got) == case.nout
            expected = [e.reshape(len(g.dtype.names), -1) if getattr(g, "dtype", None) is not None
                        and g.dtype.names else e for g, e in zip(got, expected)]
            assert [canonical(host_form(g)) for g in got] == [canonical(e) for e in expected]
        for position in IN_PLACE.get(module, ()):
            assert canonical(layered[position]) == canonical(direct[position])


def test_results_are_named_and_help_speaks_python_above_the_modules_own():
    assert vx.peak_pool.Result._fields == ("max1_maps", "max1_trace", "shift_row", "shift_col",
                                           "shift_ori")
    assert vx.best_match.Result._fields[-1] == "detections" and vx.BestMatchResult is vx.best_match.Result
    camel = re.compile(r"\b[a-z][a-z0-9]+[A-Z]\w*")
    for name, function in FUNCTIONS.items():
        python, host = function.__doc__.split("\nNotes\n-----\n")
        parameters = [p for p in inspect.signature(function).parameters]
        sections = re.findall(r"^(\w+)\n-+$", python, re.M)
        assert sections == ["Parameters", "Returns", "Raises"], name
        described = re.findall(r"^(\w+) : ", python.split("Returns\n")[0], re.M)
        assert described == parameters, name
        for result in function.Result._fields if function.Result else ():
            assert re.search(rf"^{result} : \S", python, re.M), (name, result)
        # Python's names and words; the record keys keep the host's field names.
        words = set(camel.findall(python)) - {"selectedRow", "selectedCol", "selectedOri",
                                              "selectedScale", "selectedLambda", "selectedLogZ"}
        assert not words and not re.search(r"\bcell array|\bstructs?\b", python), (name, words)
        assert MODULE_OF[name] + "(" in host  # the module's own call line, below
    assert "sum1_maps : list (or vx.Cell) of 2-D float32" in vx.peak_pool.__doc__
    assert "\n    number of orientations (truncated toward zero), at least 1\n" in vx.peak_pool.__doc__
    assert "detections : numpy.ndarray, structured (row, col, resolution, template, score)" \
        in vx.match_peaks.__doc__


def test_type_stubs_declare_what_the_package_has():
    stubs = os.path.join(os.path.dirname(vx.__file__), "__init__.pyi")
    assert os.path.isfile(os.path.join(os.path.dirname(vx.__file__), "py.typed"))
    tree = ast.parse(open(stubs, encoding="utf-8").read())
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert set(functions) == set(FUNCTIONS)
    for name, node in functions.items():
        runtime = inspect.signature(FUNCTIONS[name]).parameters
        assert [a.arg for a in node.args.args] == list(runtime)[:-1]
        assert [a.arg for a in node.args.kwonlyargs] == ["edition"]
        result = FUNCTIONS[name].Result
        if result is None:
            assert ast.unparse(node.returns) == "None"
        else:
            assert ast.unparse(node.returns) == result.__name__
            fields = [n.target.id for n in classes[result.__name__].body]
            assert fields == list(result._fields) and hasattr(vx, result.__name__)
    imported = {a.asname for n in tree.body if isinstance(n, ast.ImportFrom) and n.module == "_call"
                for a in n.names}
    assert imported == {"EDITIONS", "Cell", "Error", "call"}


def test_in_place_functions_write_the_callers_arrays_and_vectors_may_be_1d(rng):
    maps = [np.asarray(4 * rng.random((9, 7), dtype=np.float32), order="C") for _ in range(2)]
    before = [m.copy() for m in maps]
    histogram = np.zeros(6, np.float32)
    assert vx.value_bins(cell_rows=1, cell_cols=2, maps=maps, border=1, map_height=9, map_width=7,
                         bin_width=0.5, num_bins=6, histogram=histogram, saturation=2.0) is None
    assert histogram.sum() > 0
    assert all(not np.array_equal(m, b) and (m < 2).all() for m, b in zip(maps, before))
    warped = vx.shape_warp(0, 1, 1, 0, *(np.arange(3, dtype=np.float32) for _ in range(4)), 8)
    assert warped.warped_row.shape == (3,)


def test_stacks_sequences_and_detection_tables(rng):
    # A C-ordered 3-D stack is taken as its list of maps, and written in place
    # when the module writes them.
    stack = 4 * rng.random((2, 9, 7), dtype=np.float32)
    maps = [m.copy() for m in stack]
    settings = dict(cell_rows=1, cell_cols=2, border=1, map_height=9, map_width=7, bin_width=0.5,
                    num_bins=6, saturation=2.0)
    histograms = [np.zeros(6, np.float32), np.zeros(6, np.float32)]
    vx.value_bins(maps=stack, histogram=histograms[0], **settings)
    vx.value_bins(maps=maps, histogram=histograms[1], **settings)
    assert np.array_equal(stack, np.stack(maps)) and np.array_equal(*histograms)
    assert (stack < 2).all() and histograms[0].sum() > 0
    sum1 = rng.random((4, 12, 10), dtype=np.float32)
    pooled = [vx.peak_pool(4, given, 1, 1, 2) for given in (sum1, list(sum1), np.asfortranarray(sum1))]
    assert all(canonical(p) == canonical(pooled[0]) for p in pooled[1:])

    # Sequences for vectors that are only read, when their values convert exactly.
    elements = [np.arange(5, dtype=np.float32) * k for k in (1.5, 2, 0.25, 0)]
    warped = vx.shape_warp(1, 1.2, 0.9, 2, *elements, 8)
    assert canonical(vx.shape_warp(1, 1.2, 0.9, 2, *(e.tolist() for e in elements[:3]),
                                   (0, 0, 0, 0, 0), 8)) == canonical(warped)
    with pytest.raises(TypeError, match="elem_row holds values that float32 cannot hold exactly"):
        vx.shape_warp(0, 1, 1, 0, [0.1, 2], [0, 1], [0, 1], [0, 0], 8)
    with pytest.raises(TypeError, match="size_templates holds values that int32 cannot"):
        vx.best_match([np.int32([0])], [np.zeros((9, 9), np.float32)], 0, [2**31], 1)

    # Detections: one row per detection with named fields, best first.
    case = cases.VALID["vx_MatchPeaks"](rng)
    host = vx.call(case.module, *case.args, nout=1).reshape(5, -1)
    table = vx.match_peaks(*case.args).detections
    assert table.dtype.names == ("row", "col", "resolution", "template", "score")
    assert table.shape == (host.shape[1],) and host.shape[1] > 0
    assert table["row"].dtype == np.int32 and table["score"].dtype == np.float32
    assert np.array_equal(table["score"], host[4]) and np.array_equal(table["template"], host[3])
    assert list(table[0]) == host[:, 0].tolist()
    assert (np.diff(table["score"]) <= 0).all()
    nothing = vx.match_peaks([np.zeros((8, 8), np.float32)], 1, 5).detections
    assert nothing.shape == (0,) and nothing.dtype == table.dtype


def good_value_bins(rng):
    maps = [np.asarray(rng.random((6, 6), dtype=np.float32)) for _ in range(2)]
    return dict(cell_rows=1, cell_cols=2, maps=maps, border=0, map_height=6, map_width=6,
                bin_width=0.5, num_bins=4, histogram=np.zeros((4, 1), np.float32), saturation=2.0)


@pytest.mark.parametrize("change, kind, text", [
    ({"histogram": np.zeros((4, 1))}, TypeError,
     r"histogram must have dtype float32, not float64; convert .*histogram.astype\(np.float32\)"),
    ({"maps": np.zeros((2, 6, 6))}, TypeError, r"maps must have dtype float32, not float64"),
    ({"histogram": np.zeros((4, 1), np.float32)[::-1].copy()[None]}, ValueError, "histogram must be a 2-D"),
    ({"histogram": np.broadcast_to(np.float32(0), (4, 1))}, ValueError, "not writeable"),
    ({"histogram": [0.0] * 4}, TypeError, r"histogram must be a NumPy float32 array \(it is written in place"),
    ({"num_bins": "4"}, TypeError, "num_bins must be a number"),
    ({"saturation": None}, TypeError, "saturation must be a number"),
    ({"maps": np.zeros((6, 6), np.float32)}, TypeError, "maps must be a list of float32"),
    ({"maps": [np.zeros((6, 6), np.float32), np.zeros((6, 6), np.int32)]}, TypeError, r"maps\[1\] must have dtype float32"),
    ({"num_bins": 0}, vx.Error, "vx_ValueBins: argument 8 \\(numBins\\)"),
])
def test_wrong_arguments_fail_clearly_and_change_nothing(rng, change, kind, text):
    arguments = good_value_bins(rng)
    maps = arguments["maps"]
    before = [m.copy() for m in maps]
    arguments.update(change)
    with pytest.raises(kind, match=text):
        vx.value_bins(**arguments)
    assert all(np.array_equal(m, b) for m, b in zip(maps, before))


def test_arguments_bind_as_python_calls_do(rng):
    arguments = good_value_bins(rng)
    with pytest.raises(TypeError, match="missing a required argument: 'saturation'"):
        vx.value_bins(**{k: v for k, v in arguments.items() if k != "saturation"})
    with pytest.raises(TypeError, match="unexpected keyword argument 'colour'"):
        vx.value_bins(colour=1, **arguments)
    with pytest.raises(ValueError, match="edition must be one of"):
        vx.value_bins(**arguments, edition="edition8")


def test_each_functions_errors_come_before_any_work(rng):
    # Every module's failing calls: a class the function checks itself stops
    # with a TypeError naming the argument; any other failure is the module's
    # own vx.Error, the same as through vx.call. Nothing is changed either way.
    function_of = {module: FUNCTIONS[name] for name, module in MODULE_OF.items()}
    seen = set()
    for case in cases.failing(rng):
        function = function_of[case.module]
        parameters = [p for p in inspect.signature(function).parameters if p != "edition"]
        with pytest.raises(vx.Error) as direct:
            vx.call(case.module, *[deep_copy(a, "F") for a in case.args], nout=case.nout)
        given = [deep_copy(a, "C") for a in case.args]
        before = [canonical(a) for a in given]
        try:
            function(**dict(zip(parameters, given)))
            raise AssertionError(f"{function.__name__} did not fail")
        except TypeError as e:
            assert str(e).startswith(function.__name__ + ": ") and "dtype" in str(e)
            assert direct.value.identifier.endswith(":class")
        except vx.Error as e:
            assert (str(e), e.identifier) == (str(direct.value), direct.value.identifier)
        assert [canonical(a) for a in given] == before
        seen.add(case.module)
    assert seen == set(function_of)
