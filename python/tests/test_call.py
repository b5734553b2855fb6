"""vx.call: how Python values reach the modules and how results come back."""
import io
import threading
import time
from contextlib import redirect_stdout

import numpy as np
import pytest

import vx


def maps(rng, count, h, w, order="F"):
    return [np.asarray(rng.random((h, w), dtype=np.float32), order=order) for _ in range(count)]


def test_results_keep_the_host_classes_and_shapes(rng):
    sum1 = maps(rng, 8, 20, 18)
    max1, trace, shift_row, shift_col, shift_ori = vx.call("vx_PeakPool", 8, sum1, 2, 1, 2)
    assert isinstance(max1, vx.Cell) and max1.shape == (1, 8) and len(max1) == 8
    assert max1[0].dtype == np.float32 and max1[0].shape == (10, 9)
    assert trace[0].dtype == np.int32 and trace[0].shape == (10, 9)
    assert shift_row.shape == (8, 1) and shift_row[0].dtype == np.int32
    assert shift_row[0].ndim == 2 and shift_row[0].shape[1] == 1
    # Pooling takes the largest response over shifts that include no shift.
    assert all((m >= s[::2, ::2][:10, :9]).all() for m, s in zip(max1, sum1))


@pytest.mark.parametrize("layout", ["C", "F", "strided"])
def test_memory_order_does_not_change_results(rng, layout):
    sum1 = maps(rng, 4, 16, 14)
    expected = vx.call("vx_PeakPool", 4, sum1, 2, 1, 1)
    if layout == "strided":
        given = []
        for m in sum1:
            wide = np.zeros((16, 28), np.float32)
            wide[:, ::2] = m
            given.append(wide[:, ::2])
    else:
        given = [np.asarray(m, order=layout) for m in sum1]
    got = vx.call("vx_PeakPool", 4, given, 2, 1, 1)
    for e, g in zip(expected, got):
        assert all(np.array_equal(a, b) for a, b in zip(e, g))


@pytest.mark.parametrize("layout", ["C", "F", "strided"])
def test_in_place_writes_reach_the_callers_arrays_in_any_order(rng, layout):
    original = maps(rng, 2, 12, 10)
    reference = [m.copy(order="F") for m in original]
    vx.call("vx_RegionBalance", 12, 10, 2, 1, 2, 2, reference, 0.1)
    if layout == "strided":
        holders = [np.zeros((24, 10), np.float32) for _ in original]
        for h, m in zip(holders, original):
            h[::2] = m
        given = [h[::2] for h in holders]
    else:
        given = [np.asarray(m, order=layout).copy(order=layout) for m in original]
    vx.call("vx_RegionBalance", 12, 10, 2, 1, 2, 2, given, 0.1)
    for g, r, o in zip(given, reference, original):
        assert np.array_equal(g, r) and not np.array_equal(g, o)
    if layout == "strided":
        assert all((h[1::2] == 0).all() for h in holders)


@pytest.mark.parametrize("order", ["C", "F"])
def test_one_array_in_two_cells_is_written_twice(rng, order):
    # As the same variable twice in a host cell array: saturated once per
    # cell, as two calls on it would.
    a = np.asarray(4 * maps(rng, 1, 10, 10)[0], order=order)
    twice = a.copy(order=order)
    vx.call("vx_ValueBins", 1, 2, [twice, twice], 0, 10, 10, 0.5, 8, np.zeros((8, 1), np.float32), 1.5)
    step = a.copy(order="F")
    for _ in range(2):
        vx.call("vx_ValueBins", 1, 1, [step], 0, 10, 10, 0.5, 8, np.zeros((8, 1), np.float32), 1.5)
    assert np.array_equal(twice, step) and not np.array_equal(step, a)


def test_failing_call_changes_nothing_and_raises_the_modules_text(rng):
    a = np.asarray(maps(rng, 1, 6, 6)[0], order="C")
    before = a.copy()
    # vx_JointOutline tests classes only; a double shift table fails after
    # every map was taken.
    args = [1, 0, 0, 1, 1, np.zeros((1, 1)), -1, 1, 6, 6,
            [a], [np.zeros((6, 6), np.float32)], [np.zeros((6, 6), np.int32)],
            0, [np.zeros((1, 1), np.float32)], [np.ones((1, 1), np.float32)], 1,
            np.ones((1, 1), np.float32), np.zeros((1, 1), np.float32), np.full((1, 1), 2, np.float32)]
    args += [np.zeros((1, 1), np.float32) for _ in range(5)]
    args += [np.zeros((6, 6), np.float32), [np.zeros((6, 6), np.float32)],
             [np.zeros((1, 1), np.int32)], [np.zeros((1, 1))], [np.zeros((1, 1), np.int32)]]
    with pytest.raises(vx.Error) as failed:
        vx.call("vx_JointOutline", *args)
    assert failed.value.message == "warning !! int32 precision required."
    assert str(failed.value) == "vx_JointOutline: warning !! int32 precision required."
    assert failed.value.module == "vx_JointOutline"
    assert failed.value.identifier == "vx:vx_JointOutline:class"
    assert isinstance(failed.value, ValueError)
    assert np.array_equal(a, before)


@pytest.mark.parametrize("bad, kind, text", [
    (lambda m: m[0].astype(np.complex64), TypeError, "has no host class"),
    (lambda m: m[0][None], ValueError, "must be a 2-D array"),
    (lambda m: m[0].ravel(), ValueError, "must be a 2-D array"),
    (lambda m: np.frombuffer(m[0].tobytes(), np.float32).reshape(8, 8), ValueError, "not writeable"),
    (lambda m: 3.0, ValueError, "written in place"),
    (lambda m: m[0][:4], ValueError, "share memory"),
])
def test_unusable_arguments_fail_before_any_work(rng, bad, kind, text):
    good = maps(rng, 2, 8, 8)
    before = [m.copy() for m in good]
    with pytest.raises(kind, match=text):
        vx.call("vx_RegionBalance", 8, 8, 3, 1, 1, 1, [good[0], good[1], bad(good)], 0)
    assert all(np.array_equal(g, b) for g, b in zip(good, before))


def test_structs_cells_shapes_and_result_counts(rng):
    max1 = maps(rng, 2, 12, 12)
    record = {"selectedRow": np.array([[0.0], [2.0]], np.float32),
              "selectedCol": np.array([[1.0], [3.0]], np.float32),
              "selectedOri": np.array([[0.0], [1.0]], np.float32),
              "selectedScale": np.zeros((2, 1), np.float32),
              "selectedLambda": np.array([[1.0], [0.5]], np.float32),
              "selectedLogZ": np.array([[0.25], [0.0]], np.float32)}
    sum2 = vx.call("vx_MatchScore", 2, max1, vx.Cell([record, record], (2, 1)), 1, 0)
    assert sum2.shape == (2, 1) and sum2[0].shape == (12, 12)
    expected = (1.0 * max1[0][0, 1] + 0.5 * max1[1][2, 3]) - 0.25
    assert sum2[0][0, 0] == np.float32(expected)
    assert np.array_equal(sum2[0], sum2[1])
    assert vx.call("vx_MatchScore", 2, max1, [record], 1, 0, nout=0) is None
    with pytest.raises(ValueError, match="a 2 x 2 cell holds 4 cells"):
        vx.Cell([1, 2, 3], (2, 2))
    with pytest.raises(ValueError, match="cannot load module vx_NoSuch"):
        vx.call("vx_NoSuch", 1)


@pytest.mark.parametrize("module, nout", [("vx_RegionBalance", 1), ("vx_MatchScore", 2),
                                          ("vx_PeakPool", 6), ("vx_RegionBalance", 2**31)])
def test_more_results_than_the_module_makes_fail_before_the_call(rng, module, nout):
    written = maps(rng, 2, 8, 8)
    before = [m.copy() for m in written]
    args = {"vx_RegionBalance": (8, 8, 2, 1, 1, 1, written, 0.1),
            "vx_MatchScore": (2, written, [{}], 1, 0),
            "vx_PeakPool": (2, written, 1, 0, 1)}[module]
    with pytest.raises(vx.Error, match="asks for more results than it makes") as raised:
        vx.call(module, *args, nout=nout)
    assert raised.value.identifier == f"vx:{module}:argument"
    assert all(np.array_equal(w, b) for w, b in zip(written, before))


def test_copies_of_arguments_count_against_the_memory_budget(rng, monkeypatch):
    import resource
    monkeypatch.setenv("VX_MAX_BYTES", "1e6")
    # A view that costs nothing, whose column-major copy would take 2 GB.
    view = np.broadcast_to(np.float32(0.5), (20000, 25000))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(vx.Error, match="needs 2.0 GB to copy its arguments .* the limit is 1.0 MB") as raised:
        vx.call("vx_PeakPool", 4, [view] * 4, 1, 0, 2)
    assert raised.value.identifier == "vx:vx_PeakPool:memory"
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak < 200_000  # kB
    # Copies of arrays written in place count too, and the caller's stay as they were.
    written = maps(rng, 2, 300, 300, "C")
    before = [m.copy() for m in written]
    with pytest.raises(vx.Error, match="needs 720.0 kB to copy") as raised:
        monkeypatch.setenv("VX_MAX_BYTES", "7e5")
        vx.call("vx_RegionBalance", 300, 300, 2, 1, 1, 1, written, 0.1)
    assert raised.value.identifier == "vx:vx_RegionBalance:memory"
    assert all(np.array_equal(w, b) for w, b in zip(written, before))
    monkeypatch.setenv("VX_MAX_BYTES", "8e5")
    vx.call("vx_RegionBalance", 300, 300, 2, 1, 1, 1, written, 0.1)
    assert not np.array_equal(written[0], before[0])
    monkeypatch.setenv("VX_MAX_BYTES", "lots")
    with pytest.raises(vx.Error, match='VX_MAX_BYTES is "lots"') as raised:
        vx.call("vx_PeakPool", 4, [view] * 4, 1, 0, 2)
    assert raised.value.identifier == "vx:vx_PeakPool:memory"


def test_console_lines_go_to_sys_stdout(rng):
    sum2 = [np.full((6, 6), 5.0, np.float32)]
    sum2[0][2, 3] = 2000.0
    out = io.StringIO()
    with redirect_stdout(out):
        detections = vx.call("vx_MatchPeaks", vx.Cell(sum2, (1, 1)), 1, 100.0)
    assert out.getvalue() != "" and "2000" in out.getvalue()
    assert detections.shape == (5, 1) and detections[4, 0] == 2000.0


def test_editions_are_separate_builds(rng):
    sum1 = maps(rng, 9, 6, 6)
    wide = vx.call("vx_PeakPool", 9, sum1, 1, 0, 1, edition="edition64")
    narrow = vx.call("vx_PeakPool", 9, sum1, 1, 0, 1, edition="edition32")
    # Orientation 3 of 9 is where the editions' shift tables differ.
    assert wide[2][3].ravel().tolist() == [0, 0, 0]
    assert narrow[2][3].ravel().tolist() == [0, -1, 1]
    with pytest.raises(ValueError, match="edition must be one of"):
        vx.call("vx_PeakPool", 9, sum1, 1, 0, 1, edition="edition16")


def test_column_major_arrays_are_lent_as_they_are(rng):
    from vx._call import _Arguments
    f_order, c_order = maps(rng, 1, 5, 4, "F")[0], maps(rng, 1, 5, 4, "C")[0]
    read = _Arguments("vx_PeakPool")
    assert read.convert(f_order, "argument 2", False) is f_order
    copied = read.convert(c_order, "argument 2", False)
    assert copied is not c_order and copied.flags.f_contiguous and np.array_equal(copied, c_order)
    written = _Arguments("vx_RegionBalance")
    assert written.convert([f_order], "argument 7", True)[0] is f_order
    assert written.copy_back == []
    written.convert([c_order], "argument 7", True)
    assert len(written.copy_back) == 1 and written.copy_back[0][0] is c_order
