"""Calls from several Python threads: the interpreter runs on while a module
works, calls of different modules overlap, calls of one module take turns."""
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vx

import cases
from test_octave_identity import canonical, deep_copy


def test_calls_of_one_module_from_many_threads_match_serial_calls(rng):
    # vx_MatchPeaks keeps its detection list at module level and
    # vx_JointOutline its whole learning context: overlapping calls of either
    # would mix their state.
    calls = [cases.Case("vx_MatchPeaks", [vx.Cell(cases.map_cells(rng, 2, 2, 120, 120, -5, 20), (2, 2)),
                                          2.0, float(rng.uniform(5, 15))], 1) for _ in range(16)]
    calls += [cases.VALID["vx_JointOutline"](rng) for _ in range(6)]
    calls += [cases.VALID["vx_PeakPool"](rng) for _ in range(8)]

    def run(case):
        args = [deep_copy(a, "F") for a in case.args]
        out = vx.call(case.module, *args, nout=case.nout)
        return canonical(out if case.nout else args)

    serial = [run(c) for c in calls]
    for _ in range(3):
        with ThreadPoolExecutor(max_workers=8) as pool:
            assert list(pool.map(run, calls)) == serial


def test_the_interpreter_and_other_modules_run_while_a_module_works(rng, monkeypatch):
    monkeypatch.setenv("VX_NUM_THREADS", "1")  # a long call: no worker threads inside it
    # Long enough (about half a second on one thread) that a call of the same
    # module started during it is seen waiting however fast pooling gets.
    sum1 = [rng.random((800, 800), dtype=np.float32) for _ in range(16)]
    started, finished = threading.Event(), threading.Event()

    def long_call():
        started.set()
        vx.call("vx_PeakPool", 16, sum1, 8, 2, 1)
        finished.set()

    worker = threading.Thread(target=long_call)
    worker.start()
    started.wait()
    time.sleep(0.02)
    elements = [np.ones((5, 1), np.float32)] * 4
    other_module, same_module = 0, []
    while not finished.is_set():
        vx.call("vx_ShapeWarp", 0, 1, 1, 0, *elements, 16)
        other_module += 1
    worker.join()
    # Had the call held the interpreter, or held every module, none of these
    # calls could have run during it.
    assert other_module >= 3

    # A call of the same module made while the long one runs waits for it to
    # end: small calls go on until one is seen waiting or the long call is over.
    small = [np.ones((4, 4), np.float32)] * 4
    alone = time.perf_counter()
    vx.call("vx_PeakPool", 4, small, 1, 0, 1)
    alone = time.perf_counter() - alone
    first = threading.Thread(target=vx.call, args=("vx_PeakPool", 16, sum1, 8, 2, 1))
    first.start()
    longest = 0.0
    while first.is_alive() and not (longest > 0.05 and longest > 10 * alone):
        waited = time.perf_counter()
        vx.call("vx_PeakPool", 4, small, 1, 0, 1)
        longest = max(longest, time.perf_counter() - waited)
    first.join()
    assert longest > 0.05 and longest > 10 * alone, (longest, alone)
