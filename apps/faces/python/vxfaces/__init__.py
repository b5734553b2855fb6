"""The two roads of the face demo in NumPy: learning a face template and finding it.

The same steps, settings and module calls as the host scripts under
apps/faces/host (face_demo_settings.m, response_maps.m, learn_template.m,
find_template.m and the functions they call), so that both hosts learn the
same elements and find the same boxes.  Maps are 2-D arrays, rows x columns;
a set of maps is a list in the modules' linear order.  Rows, columns and
boxes use the host scripts' conventions: MAX1 cells 1-based, boxes
[top, bottom, left, right] in coordinates where pixel k (1-based) covers
[k - 1, k].

Filtering, resizing and the tables follow the host's order of operations
(vxfaces.maps), so the single maps handed to the modules are the host's,
bit for bit, and so are the elements, detections and boxes after them.
"""
import math
import os

import numpy as np

from vx import Cell, call
from .maps import (oriented_filters, sum1_maps, resize_image, inhibition_maps,
                         symbol_maps, tilted_tables, read_photo, roc_area, box_iou,
                         host_linspace, host_round, c_power)
from .settings import Frame, Settings
from .store import Template, load_template, make_template, save_template


def filter_bank(p):
    """The template's filters, in column order: vx.call copied row-order ones for every call."""
    bank = oriented_filters(p.num_orient, p.half_width, p.wavelength, p.sigma)
    bank.even = [np.asfortranarray(f) for f in bank.even]
    bank.odd = [np.asfortranarray(f) for f in bank.odd]
    return bank


def response_maps(images, bank, p, histogram=True):
    """Normalised, saturated SUM1 maps of grey images of one size, and their density.

    Returns (maps, histogram): maps[i] is image i's list of num_orient
    single maps; histogram the density of the saturated interiors in
    p.num_bins bins (float32, num_bins x 1).  With histogram=False the maps
    are only saturated and the histogram is None (response_maps.m called for
    the maps alone).
    """
    maps = []
    for image in images:
        one = sum1_maps(image, bank)
        height, width = one[0].shape
        call('vx_RegionBalance', height, width, bank.num_orient, p.margin,
             p.norm_half, p.norm_half, one, p.floor_ratio, nout=0)
        maps.append(one)
    height, width = maps[0][0].shape
    flat = [m for one in maps for m in one]  # orientation fastest
    if not histogram:
        # A frame as wide as the maps leaves nothing to count.
        call('vx_ValueBins', bank.num_orient, len(maps), flat, max(height, width), height, width,
             p.bin_width, 1, np.zeros((1, 1), np.float32), p.saturation, nout=0)
        return maps, None
    histogram = np.zeros((p.num_bins, 1), np.float32)
    call('vx_ValueBins', bank.num_orient, len(maps), flat, p.margin, height, width,
         p.bin_width, p.num_bins, histogram, p.saturation, nout=0)
    return maps, histogram


def max1_maps(maps, p):
    """The MAX1 maps of pool_maps alone, in the same nesting (pool_maps.m for one result).

    vx_PeakPool hands back only them, which saves making the trace maps and
    shift tables.
    """
    max1 = call('vx_PeakPool', p.num_orient, _pooled_maps(maps, p), p.along_span, p.ori_span,
                p.subsample, nout=1)
    return [list(max1[i:i + p.num_orient]) for i in range(0, len(max1), p.num_orient)]


def _pooled_maps(maps, p):
    """The maps as vx_PeakPool takes them from pool_maps: one list, each moved by subsample - 1."""
    skip = p.subsample - 1
    flat = []
    for one in maps:
        for m in one:
            if skip > 0:
                moved = np.full(m.shape, np.nan, np.float32)
                moved[:m.shape[0] - skip, :m.shape[1] - skip] = m[skip:, skip:]
                m = moved
            flat.append(m)
    return flat


def pool_maps(maps, p):
    """MAX1 maps, trace maps and shift tables, centred as the learning module reads them.

    maps is a list of images' map lists (response_maps).  Returns (max1,
    trace, shift_row, shift_col, shift_ori), max1 and trace in the same
    nesting, the shift tables one array per orientation (pool_maps.m).
    """
    n_orient = p.num_orient
    max1, trace, shift_row, shift_col, shift_ori = call(
        'vx_PeakPool', n_orient, _pooled_maps(maps, p), p.along_span, p.ori_span, p.subsample, nout=5)
    split = lambda cells: [list(cells[i:i + n_orient]) for i in range(0, len(cells), n_orient)]
    return (split(max1), split(trace), list(shift_row[:n_orient]),
            list(shift_col[:n_orient]), list(shift_ori[:n_orient]))


def learn_template(maps, background, bank, p):
    """The learning road: one template shared by the training images' maps.

    The maps are inhibited in place.  Returns a dict with ori (0-based),
    row, col (1-based MAX1 cells), lambda_, log_z, count, template_drawing,
    instance_drawings, map_height, map_width, subsample (learn_template.m).
    """
    n_orient = bank.num_orient
    n = len(maps)
    height, width = maps[0][0].shape
    max1, trace, shift_row, shift_col, shift_ori = pool_maps(maps, p)
    inhibition = inhibition_maps(bank, p.half_size, p.inhibit_threshold)
    symbols = symbol_maps(n_orient, p.half_size)
    lambda_table, mean_table, log_z_table = tilted_tables(background, p.bin_width, p.lambdas)
    # Elements are taken while their mean response beats the background's
    # own mean (lambda = 0).
    stop = float(np.interp(0.0, lambda_table.astype(np.float64).ravel(),
                           mean_table.astype(np.float64).ravel()))

    num_selected = np.zeros((1, 1))
    out = [np.zeros((p.num_element, 1), np.float32) for _ in range(5)]
    template_drawing = np.zeros((height, width), np.float32)
    instance_drawings = [np.zeros((height, width), np.float32) for _ in range(n)]
    image_fastest = lambda sets: [sets[i][o] for o in range(n_orient) for i in range(n)]
    call('vx_JointOutline', n_orient, p.shift_reach, 0, p.subsample, p.num_element,
         num_selected, stop, n, height, width, image_fastest(maps), image_fastest(max1),
         image_fastest(trace), p.half_size, inhibition, symbols, lambda_table.size,
         lambda_table, mean_table, log_z_table, *out, template_drawing, instance_drawings,
         shift_row, shift_col, shift_ori, nout=0)
    count = int(num_selected[0, 0])
    ori, row, col, lam, log_z = (a[:count, 0].astype(np.float64) for a in out)
    return dict(count=count, ori=ori, row=row, col=col, lambda_=lam, log_z=log_z,
                template_drawing=template_drawing, instance_drawings=instance_drawings,
                map_height=height, map_width=width, subsample=p.subsample)


def template_record(learned, anchor_row, anchor_col):
    """A learned template as the scoring module reads it: offsets from the anchor."""
    column = lambda v: np.asarray(v, np.float32).reshape(-1, 1)
    return {'selectedRow': column(learned['row'] - anchor_row),
            'selectedCol': column(learned['col'] - anchor_col),
            'selectedOri': column(learned['ori']),
            'selectedScale': np.zeros((learned['count'], 1), np.float32),
            'selectedLambda': column(learned['lambda_']),
            'selectedLogZ': column(learned['log_z'])}


def template_family(record, num_orient, rotations, stretches):
    """Rotated and scaled copies (rotation fastest) and each copy's (rotation, stretch)."""
    records, warps = [], []
    for s in stretches:
        for r in rotations:
            row, col, ori, scale = call('vx_ShapeWarp', 0, float(s), float(s), float(r),
                                        record['selectedRow'], record['selectedCol'],
                                        record['selectedOri'], record['selectedScale'],
                                        num_orient, nout=4)
            copy = dict(record)
            copy.update(selectedRow=row, selectedCol=col, selectedOri=ori, selectedScale=scale)
            records.append(copy)
            warps.append((r, s))
    return records, np.array(warps, np.float64)


def resolution_factors(image_height, frame, p):
    """Resizing factors, coarse to fine, for faces over p.size_range of the height."""
    log_sizes = host_linspace(math.log2(p.size_range[1]), math.log2(p.size_range[0]),
                              p.num_resolutions)
    return frame.height / (c_power(2.0, log_sizes) * image_height)


def find_template(grey, record, frame, bank, p):
    """The detection road: the best detection of a template in a grey image.

    Returns a dict with box, score, factor, resolution (1-based), template
    (1-based), rotation, stretch, detections (5 x n), elements (row, col,
    ori), best_match (4 values or empty), and the instance's patches sum1
    and grey (find_template.m).
    """
    n_orient = bank.num_orient
    records, warps = template_family(record, n_orient, p.rotations, p.stretches)
    n_t = len(records)
    factors = resolution_factors(grey.shape[0], frame, p)
    columns, levels = score_resolutions(grey, factors, records, bank, p)
    detections = match_peaks(columns, p.suppress_radius, p.score_threshold)
    if detections.shape[1] == 0:
        raise ValueError('find_template: no anchor scores %g or more' % p.score_threshold)
    l, k = detections[0, 0], detections[1, 0]
    i_r, t = int(detections[2, 0]), int(detections[3, 0])
    rotation, stretch = warps[t]
    factor = factors[i_r]
    s = p.subsample
    found = dict(detections=detections, score=detections[4, 0], factor=factor,
                 resolution=i_r + 1, template=t + 1, rotation=rotation, stretch=stretch)
    found['box'] = frame_box(l, k, stretch, factor, frame, s)
    rec = records[t]
    # Detections are single, so the host computes places from them in single.
    l32, k32, f32 = np.float32(l), np.float32(k), np.float32(factor)
    place = lambda at, offsets: ((at + 1 + offsets.ravel()) * np.float32(s) - np.float32(0.5)) / f32
    found['elements'] = dict(row=place(l32, rec['selectedRow']), col=place(k32, rec['selectedCol']),
                             ori=rec['selectedOri'].astype(np.float64).ravel())

    # Best match over the family at the detection's resolution, a window of a
    # tenth of the template's size.
    neighbours = [np.arange(n_t, dtype=np.int32).reshape(1, -1) for _ in range(n_t)]
    sizes = host_round(frame.height / s * warps[:, 1]).astype(np.int32).reshape(-1, 1)
    best = call('vx_BestMatch', neighbours, columns[i_r], 0.1,
                sizes, 1, nout=5)[4]
    best = np.asarray(best, np.float64).reshape(4, -1)
    found['best_match'] = best[:, int(np.argmax(best[3]))] if best.shape[1] else np.zeros(0)

    # The instance's maps through the copy's own frame.
    row_table, col_table = frame_tables(frame, rotation, stretch, n_orient, s)
    anchor = (np.array([l, k]) + 1) * s - 1
    image, maps = levels[i_r]
    found['sum1'] = call('vx_PatchCut', maps, anchor[0], anchor[1], rotation, 0, 0,
                         row_table, col_table, n_orient, 1, frame.height, frame.width, nout=1)
    found['grey'] = call('vx_PatchCut', [image.astype(np.float32)], anchor[0], anchor[1],
                         0, 0, 0, row_table, col_table, 1, 1, frame.height, frame.width, nout=1)[0]
    return found


def frame_tables(frame, rotation, stretch, n_orient, s):
    """vx_PatchCut's offset tables for the training frame through a copy's stretch and turn (frame_tables.m).

    Patch pixel (a, b) of the frame reads the pixel its offset from the
    anchor reaches after the stretch and a turn of rotation steps of
    pi/n_orient, rounded to whole pixels; single tables.
    """
    b, a = np.meshgrid(np.arange(1, frame.width + 1), np.arange(1, frame.height + 1))
    dr = (a - frame.anchor_row * s) * stretch
    dc = (b - frame.anchor_col * s) * stretch
    angle = rotation * math.pi / n_orient
    row_table = host_round(dr * math.cos(angle) - dc * math.sin(angle)).astype(np.float32)
    col_table = host_round(dc * math.cos(angle) + dr * math.sin(angle)).astype(np.float32)
    return row_table, col_table


def score_resolutions(grey, factors, records, bank, p, keep_levels=True, before_each=None):
    """SUM2 maps of every copy at every resolution: one list of copies per factor.

    Also returns each resolution's (resized image, its SUM1 maps), or an
    empty list without keep_levels (they are the bulk of the memory).
    before_each(i), when given, is called before resolution i (0-based).
    """
    # In column order once: every resolution resizes the same photo, and the
    # modules read column-order arrays, so a row-order photo was copied to
    # column order for each of them.
    grey = np.asfortranarray(grey, np.float64)
    columns, levels = [], []
    for i, factor in enumerate(factors):
        if before_each:
            before_each(i)
        image = resize_image(grey, factor)
        maps, _ = response_maps([image], bank, p, histogram=False)
        max1 = max1_maps(maps, p)
        columns.append(call('vx_MatchScore', p.num_orient, max1[0], records, 1, 0, nout=1))
        if keep_levels:
            levels.append((image, maps[0]))
    return columns, levels


def match_peaks(columns, suppress_radius, score_threshold):
    """The detections (5 x n, single) over all copies and resolutions, best first."""
    # One row per copy, one column per resolution, in column order.
    grid = Cell([m for column in columns for m in column], (len(columns[0]), len(columns)))
    detections = call('vx_MatchPeaks', grid, suppress_radius, score_threshold, nout=1)
    return np.asarray(detections).reshape(5, -1)


def frame_box(l, k, stretch, factor, frame, s):
    """The training frame scaled by the copy's stretch about SUM2 anchor (l, k), in the image.

    l and k are single, as the detections are; so is the box, computed in
    single as the host computes it.
    """
    centre = (np.array([l, k], np.float32) + np.float32(1)) * np.float32(s) - np.float32(0.5)
    anchor = np.array([frame.anchor_row, frame.anchor_col], np.float64)
    before = ((anchor * s - 0.5) * stretch).astype(np.float32)
    after = ((np.array([frame.height, frame.width], np.float64) - anchor * s + 0.5)
             * stretch).astype(np.float32)
    box = np.array([centre[0] - before[0], centre[0] + after[0],
                    centre[1] - before[1], centre[1] + after[1]], np.float32)
    return box / np.float32(factor)


def anchor_scores(images, record, frame, bank, p):
    """The template's SUM2 value with its anchor on each image's anchor cell."""
    maps, _ = response_maps(images, bank, p)
    max1 = pool_maps(maps, p)[0]
    scores = np.zeros(len(images))
    for i, one in enumerate(max1):
        sum2 = call('vx_MatchScore', p.num_orient, one, [record], 1, 0, nout=1)
        scores[i] = sum2[0][frame.anchor_row - 1, frame.anchor_col - 1]
    return scores


def data_folder():
    """Where the face images are: $VX_DATA_DIR, else $XDG_CACHE_HOME/vx-data, else ~/.cache/vx-data."""
    return os.environ.get('VX_DATA_DIR') or os.path.join(
        os.environ.get('XDG_CACHE_HOME') or os.path.expanduser('~/.cache'), 'vx-data')


def learn_face_template(folder=None):
    """The demo's template, learned from the 100 faces against the 100 non-faces.

    Returns (template, learned, faces, others) (learn_face_template.m).
    """
    p, frame = Settings(), Frame()
    bank = filter_bank(p)
    images = np.load(os.path.join(folder or data_folder(), 'lfw_subset.npy'))
    faces, others = list(images[:100]), list(images[100:200])
    _, background = response_maps(others, bank, p)
    learned = learn_template(response_maps(faces, bank, p)[0], background, bank, p)
    record = template_record(learned, frame.anchor_row, frame.anchor_col)
    return make_template(record, frame, p, learned['count']), learned, faces, others


__all__ = ['data_folder', 'learn_face_template', 'Settings', 'Frame', 'filter_bank', 'response_maps', 'pool_maps', 'max1_maps', 'learn_template',
           'template_record', 'template_family', 'resolution_factors', 'find_template', 'frame_tables',
           'frame_box', 'anchor_scores', 'Template', 'make_template', 'save_template',
           'load_template', 'read_photo', 'host_round',
           'roc_area', 'box_iou']
