"""Faces of any size in a photo, best first: the detect command's road (detect_faces.m)."""
import math
import sys
import time

import numpy as np

from . import filter_bank, match_peaks, score_resolutions, template_family
from .maps import c_power
from .settings import DetectSettings
from .verify import detection_features, read_verifier, verifier_scores


def search_factors(height, width, frame, d):
    """Face sizes from the frame's height (or larger, for big photos) to the shorter side, and their factors."""
    shorter = min(height, width)
    if shorter < frame.height:
        raise ValueError("detect_faces: the image (%d x %d) is smaller than the template's "
                         "frame (%d)" % (height, width, frame.height))
    # A photo of more than d.max_pixels starts from the face that fills the
    # frame with the photo resized to d.max_pixels: memory and time stay bounded.
    smallest = min(frame.height * max(1.0, math.sqrt(height * width / d.max_pixels)), shorter)
    steps = math.ceil(math.log2(shorter / smallest) * d.steps_per_octave)
    exponents = np.arange(steps, -1, -1, dtype=np.float64) / max(steps, 1)
    sizes = smallest * c_power(shorter / smallest, exponents)
    return sizes, frame.height / sizes


def detect_faces(grey, template, d=DetectSettings(), progress=None):
    """The detections of a template in a grey photo, best first, at most d.top.

    template is a vxfaces.Template (record, frame, settings).  Returns a
    dict with boxes (n x 4, [top bottom left right], pixel k covering
    [k - 1, k], clipped to the photo), scores (n, after the penalty and the
    verification stage), template_scores (the template's own, before both),
    verifier_scores (NaN without verification), anchor (n x 2, SUM2 anchor,
    0-based, of its resolution), resolution and copy (1-based), factor,
    rotation, stretch of each, the search's sizes, factors and anchors per
    resolution, and seconds.  As detect_faces.m: detections below
    d.threshold and boxes over a single grey value are dropped, equal scores
    go by the box's top, left edge, resolution and copy, a photo of one grey
    value has none, and NaN or infinite pixels raise ValueError.  With
    progress a name, a photo of more than d.max_pixels prints a line per
    resolution to stderr under that name.
    """
    started = time.perf_counter()
    p, frame = template.settings, template.frame
    grey = np.asarray(grey, np.float64)
    if not np.all(np.isfinite(grey)):
        raise ValueError('detect_faces: the image has pixels that are NaN or infinite')
    sizes, factors = search_factors(grey.shape[0], grey.shape[1], frame, d)
    if grey.max() == grey.min():
        return no_detections(sizes, factors, started)
    bank = filter_bank(p)
    records, warps = template_family(template.record, p.num_orient, d.rotations, d.stretches)
    def report(i):
        print('%s: resolution %d of %d (faces of %.0f pixels)' % (progress, i + 1, len(factors),
                                                                 sizes[i]), file=sys.stderr)
    big = progress and grey.size > d.max_pixels
    columns, _ = score_resolutions(grey, factors, records, bank, p, keep_levels=False,
                                   before_each=report if big else None)
    columns, penalties, anchors, early, counted = penalise(columns, d)
    if not early:
        detections = match_peaks(columns, d.suppress_radius, -float(np.finfo(np.float32).max))
    elif counted:
        detections = match_peaks(columns, d.suppress_radius, d.threshold)
    else:
        detections = np.zeros((5, 0), np.float32)
    detections = detections.astype(np.float64)
    detections = detections[:, detections[4] >= d.threshold]
    # The verification stage: a detection whose verifier score is below
    # d.verify_floor loses d.verify_weight times the shortfall; scores only
    # fall, so the detections that reach d.threshold are among those found.
    scores = detections[4].copy()
    checked = np.full(scores.shape, np.nan)
    if d.verify_weight != 0 and scores.size:
        verifier = read_verifier(template.record)
        copies = detections[3].astype(int)
        features = detection_features(grey, detections[:2].T, factors[detections[2].astype(int)],
                                      warps[copies, 0], warps[copies, 1], template.record, frame,
                                      bank, p)
        checked = verifier_scores(features, verifier)
        scores = scores + d.verify_weight * np.minimum(checked - d.verify_floor, 0)
        keep = scores >= d.threshold
        detections, scores, checked = detections[:, keep], scores[keep], checked[keep]
    frames = detection_boxes(detections[0], detections[1], factors[detections[2].astype(int)],
                             warps[detections[3].astype(int), 1], frame, p.subsample)
    boxes = clip_boxes(calibrated_boxes(frames, d.box_scale, d.box_shift), grey.shape)
    flat = np.array([flat_box(grey, box) for box in boxes], bool)
    # Best first; equal scores by the box's top, then left edge, then
    # resolution, then copy, so that the order never rests on rounding.
    order = np.lexsort((detections[3], detections[2], boxes[:, 2], boxes[:, 0], -scores))
    order = order[~flat[order]]
    if d.top > 0:
        order = order[:d.top]
    detections = detections[:, order]
    boxes = boxes[order]
    scores, checked = scores[order], checked[order]

    resolution = detections[2].astype(int) + 1
    copy = detections[3].astype(int) + 1
    found = dict(resolution=resolution, copy=copy, factor=factors[resolution - 1],
                 rotation=warps[copy - 1, 0], stretch=warps[copy - 1, 1],
                 scores=scores, verifier_scores=checked, anchor=detections[:2].T.copy(),
                 sizes=sizes, factors=factors, anchors=anchors)
    found['template_scores'] = detections[4] + penalties[resolution - 1].astype(np.float64)
    found['boxes'] = boxes
    found['seconds'] = time.perf_counter() - started
    return found


def clip_boxes(boxes, shape):
    """Boxes [top bottom left right] cut to the photo's edges, [0, height] x [0, width]."""
    boxes = np.asarray(boxes, np.float64).reshape(-1, 4).copy()
    boxes[:, :2] = np.clip(boxes[:, :2], 0, shape[0])
    boxes[:, 2:] = np.clip(boxes[:, 2:], 0, shape[1])
    return boxes


def flat_box(grey, box):
    """Whether the pixels a box covers hold a single grey value (or none)."""
    inside = grey[int(math.floor(box[0])):int(math.ceil(box[1])),
                  int(math.floor(box[2])):int(math.ceil(box[3]))]
    return inside.size == 0 or inside.max() == inside.min()


def no_detections(sizes, factors, started):
    """The result for a photo without contrast: the search's sizes, no detections."""
    none = np.zeros(0)
    return dict(resolution=none.astype(int), copy=none.astype(int), factor=none, rotation=none,
                stretch=none, scores=none, template_scores=none, verifier_scores=none,
                anchor=np.zeros((0, 2)), boxes=np.zeros((0, 4)),
                sizes=sizes, factors=factors, anchors=np.zeros(len(factors), int),
                seconds=time.perf_counter() - started)


def penalise(columns, d):
    """Each resolution's SUM2 maps less d.window_penalty * log(its anchors), in single.

    The best background score grows with a resolution's number of anchors,
    so that much is taken off for the resolutions to compare fairly; anchors
    whose own score is below d.score_threshold drop out (minus infinity),
    unless the search may stop at d.threshold (stop_early).  Then, too, a
    resolution whose best score, lowered, stays below d.threshold gets maps
    of minus infinity (when another kept its scores; else its maps stay as
    they are, for nothing is looked for).  Returns the maps, the penalties,
    the anchors, stop_early and whether any resolution kept its scores.
    """
    anchors = np.array([np.asarray(column[0]).size for column in columns])
    penalties = np.array([d.window_penalty * math.log(n) for n in anchors], np.float32)
    early = stop_early(d, penalties)
    penalised, counted, dropped = [], False, []
    for column, penalty in zip(columns, penalties):
        column = [np.asarray(raw) for raw in column]
        # (a NaN best, which the maximum passes on, keeps the scores)
        if early and float(np.max([raw.max() for raw in column]) - penalty) < d.threshold:
            dropped.append(len(penalised))
            penalised.append(column)
            continue
        counted = True
        maps = []
        for raw in column:
            lowered = raw - penalty
            if not early:
                lowered[raw < np.float32(d.score_threshold)] = -np.inf
            maps.append(lowered)
        penalised.append(maps)
    # The dropped resolutions' maps of minus infinity are made only for match_peaks.
    for i in dropped if counted else []:
        nothing = np.full(penalised[i][0].shape, -np.inf, np.float32)
        penalised[i] = [nothing] * len(penalised[i])
    return penalised, penalties, anchors, early, counted


def stop_early(d, penalties):
    """Whether vx_MatchPeaks may stop at d.threshold, anchors below d.score_threshold left in.

    With d.score_threshold <= d.threshold (at most 1000, so that nothing
    prints) and no negative penalty, such anchors score below d.threshold:
    they win no cell from a detection that reaches it, and their own
    detections come after all of those and are dropped; the same
    detections, as detect_faces.m says.
    """
    return bool(d.score_threshold <= d.threshold <= 1000 and np.all(penalties >= 0))


def detection_boxes(l, k, factor, stretch, frame, s):
    """The training frame on SUM2 anchors (l, k), 0-based, in the photo: one row per anchor."""
    before = np.array([frame.anchor_row, frame.anchor_col], np.float64) * s - 0.5
    after = np.array([frame.height - frame.anchor_row * s + 0.5,
                      frame.width - frame.anchor_col * s + 0.5])
    row_centre = (l + 1) * s - 0.5
    col_centre = (k + 1) * s - 0.5
    return np.stack([row_centre - before[0] * stretch, row_centre + after[0] * stretch,
                     col_centre - before[1] * stretch, col_centre + after[1] * stretch],
                    axis=1) / np.reshape(factor, (-1, 1))


def calibrated_boxes(boxes, scale, shift):
    """Boxes scaled by scale about their centres, the centres moved down by shift of the height."""
    heights = boxes[:, 1] - boxes[:, 0]
    widths = boxes[:, 3] - boxes[:, 2]
    rows = (boxes[:, 0] + boxes[:, 1]) / 2 + shift * heights
    cols = (boxes[:, 2] + boxes[:, 3]) / 2
    half_heights = scale * heights / 2
    half_widths = scale * widths / 2
    return np.stack([rows - half_heights, rows + half_heights,
                     cols - half_widths, cols + half_widths], axis=1)
