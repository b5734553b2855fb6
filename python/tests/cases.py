"""Random argument lists for every module, valid ones and failing ones.

Each generator takes a NumPy Generator and returns a Case. Arguments are
NumPy arrays of the host classes, Python floats, Cells, lists and dicts:
what vx.call takes and what a .mat file carries to Octave unchanged.
"""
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


def region_balance(rng):
    h, w, n = int(rng.integers(6, 24)), int(rng.integers(6, 24)), int(rng.integers(1, 4))
    return Case("vx_RegionBalance",
                [float(h), float(w), float(n), float(rng.integers(0, 3)), float(rng.integers(0, 4)),
                 float(rng.integers(0, 4)), map_cells(rng, 1, n, h, w, 0, 5), float(rng.uniform(0, 0.5))], 0)


def value_bins(rng):
    rows, cols = int(rng.integers(1, 3)), int(rng.integers(1, 3))
    h, w, bins = int(rng.integers(4, 20)), int(rng.integers(4, 20)), int(rng.integers(2, 16))
    maps = map_cells(rng, rows, cols, h, w, -1, 5)
    maps[0][0, 0] = np.nan  # NaN goes to the last bin
    return Case("vx_ValueBins",
                [float(rows), float(cols), maps, float(rng.integers(0, 3)), float(h), float(w),
                 float(rng.uniform(0.05, 0.5)), float(bins), singles(rng, (bins, 1), 0, 2),
                 float(rng.uniform(0.5, 4))], 0)


def peak_pool(rng):
    orient = int(rng.choice([4, 8, 9, 16]))
    scales = int(rng.integers(1, 3))
    h, w = int(rng.integers(6, 28)), int(rng.integers(6, 28))
    return Case("vx_PeakPool",
                [float(orient), map_cells(rng, 1, orient * scales, h, w), float(rng.integers(0, 4)),
                 float(rng.integers(0, 3)), float(rng.integers(1, 4))], 5)


def joint_outline(rng):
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


def shape_warp(rng):
    n = int(rng.integers(1, 40))
    shape = (n, 1) if rng.random() < 0.5 else (1, n)
    return Case("vx_ShapeWarp",
                [float(rng.integers(-2, 3)), float(rng.uniform(0.7, 1.3)), float(rng.uniform(0.7, 1.3)),
                 float(rng.uniform(-4, 4)), singles(rng, shape, -20, 20), singles(rng, shape, -20, 20),
                 singles(rng, shape, -10, 30), singles(rng, shape, 0, 3), float(rng.integers(1, 17))], 4)


def template_record(rng, n, orient, scales):
    column = lambda v: v.reshape(n, 1)
    return {"selectedRow": column(whole(rng, -6, 6, n)), "selectedCol": column(whole(rng, -6, 6, n)),
            "selectedOri": column(whole(rng, 0, orient - 1, n)),
            "selectedScale": column(whole(rng, 0, scales - 1, n)),
            "selectedLambda": column(singles(rng, n, 0.1, 2)), "selectedLogZ": column(singles(rng, n))}


def match_score(rng):
    orient, scales, count = int(rng.integers(2, 7)), int(rng.integers(1, 3)), int(rng.integers(1, 4))
    h, w = int(rng.integers(8, 30)), int(rng.integers(8, 30))
    templates = vx.Cell([template_record(rng, int(rng.integers(1, 11)), orient, scales)
                         for _ in range(count)], (count, 1))
    return Case("vx_MatchScore",
                [float(orient), map_cells(rng, 1, orient * scales, h, w, 0, 3), templates,
                 float(rng.integers(1, 3)), float(rng.uniform(0, 0.3))], 1)


def best_match(rng):
    count = int(rng.integers(2, 7))
    h, w = int(rng.integers(10, 40)), int(rng.integers(10, 40))
    neighbours = [rng.choice(count, int(rng.integers(1, count + 1)), replace=False)
                  .astype(np.int32).reshape(1, -1) for _ in range(count)]
    return Case("vx_BestMatch",
                [neighbours, map_cells(rng, 1, count, h, w, -5, 20), float(np.float32(rng.uniform(0, 0.5))),
                 rng.integers(4, 15, (count, 1)).astype(np.int32), float(rng.integers(1, 4))], 5)


def match_peaks(rng):
    templates, resolutions = int(rng.integers(1, 4)), int(rng.integers(1, 3))
    maps = []
    sizes = [(int(rng.integers(8, 30)), int(rng.integers(8, 30))) for _ in range(resolutions)]
    for r in range(resolutions):
        maps += [singles(rng, sizes[r], -5, 20) for _ in range(templates)]
    if rng.random() < 0.3:
        maps[-1][1, 2] = 1500.0  # printed on the console, and a detection
    return Case("vx_MatchPeaks",
                [vx.Cell(maps, (templates, resolutions)), float(rng.integers(1, 4)),
                 float(rng.uniform(5, 15))], 1)


def patch_cut(rng):
    orient, scales = int(rng.integers(1, 6)), int(rng.integers(1, 3))
    h, w = int(rng.integers(10, 30)), int(rng.integers(10, 30))
    rows, cols = int(rng.integers(1, 12)), int(rng.integers(1, 12))
    return Case("vx_PatchCut",
                [map_cells(rng, 1, orient * scales, h, w), float(rng.uniform(0, h)), float(rng.uniform(0, w)),
                 float(rng.uniform(-3, 3)), float(rng.uniform(-0.5, 1.5)), float(rng.choice([-1.0, 1.0])),
                 singles(rng, (rows, cols), -8, 8), singles(rng, (rows, cols), -8, 8), float(orient),
                 float(scales), float(rows), float(cols)], 1)


def energy_maps(rng):
    orient, side, images = int(rng.integers(1, 5)), int(rng.choice([1, 3, 5])), int(rng.integers(1, 3))
    h, w = int(rng.integers(1, 20)), int(rng.integers(1, 20))
    filters = lambda: vx.Cell([rng.uniform(-1, 1, (side, side)) for _ in range(orient)], (orient, 1))
    return Case("vx_EnergyMaps",
                [vx.Cell([rng.uniform(0, 1, (h, w)) for _ in range(images)], (1, images)), filters(),
                 filters()], 1)


def blur_resize(rng):
    h, w = int(rng.integers(2, 40)), int(rng.integers(2, 40))
    return Case("vx_BlurResize", [rng.uniform(0, 1, (h, w)), float(rng.uniform(0.05, 2.0))], 1)


VALID = {"vx_RegionBalance": region_balance, "vx_ValueBins": value_bins, "vx_PeakPool": peak_pool,
         "vx_JointOutline": joint_outline, "vx_ShapeWarp": shape_warp, "vx_MatchScore": match_score,
         "vx_BestMatch": best_match, "vx_MatchPeaks": match_peaks, "vx_PatchCut": patch_cut,
         "vx_EnergyMaps": energy_maps, "vx_BlurResize": blur_resize}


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
    score = match_score(rng)
    loud = vx.Cell([m.copy() for m in score.args[1]], score.args[1].shape)
    record = score.args[2][0]
    ori, scale = int(record["selectedOri"][0, 0]), int(record["selectedScale"][0, 0])
    loud[ori + int(score.args[0]) * scale][:] = 20000.0  # the scoring guard
    pool = peak_pool(rng)
    outline = joint_outline(rng)
    peaks = match_peaks(rng)
    best = best_match(rng)
    cut = patch_cut(rng)
    warp = shape_warp(rng)
    balance = region_balance(rng)
    bins = value_bins(rng)
    energy = energy_maps(rng)
    resize = blur_resize(rng)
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
