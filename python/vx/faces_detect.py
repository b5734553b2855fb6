"""Faces of any size in a photo, best first: the detect command's road (detect_faces.m)."""
from dataclasses import dataclass
import math
import time

import numpy as np

from .faces import filter_bank, match_peaks, score_resolutions, template_family
from .faces_maps import c_power


@dataclass(frozen=True)
class DetectSettings:
    """The search's settings (detect_settings.m); the filters are the template's own."""
    steps_per_octave: int = 4        # face sizes 2^(1/4) apart
    rotations: tuple = (-1, 0, 1)    # copies turned by these orientation steps ...
    stretches: tuple = (0.9, 1.0, 1.1)  # ... and scaled by these factors
    suppress_radius: int = 12        # detections this many cells of their resolution apart
    score_threshold: float = 0.0     # and with a positive log likelihood ratio
    window_penalty: float = 1.562    # score lost per e-fold of a resolution's anchors
                                     # (window_penalty.m, on face-free photos)
    box_scale: float = 1.05          # the box is the training frame scaled by this ...
    box_shift: float = 0.095         # ... and moved down by this part of its height
    top: int = 10                    # detections kept (0: all above the threshold)


def search_factors(height, width, frame, d):
    """Face sizes from the frame's height to the photo's shorter side, and their factors."""
    shorter = min(height, width)
    if shorter < frame.height:
        raise ValueError("detect_faces: the image (%d x %d) is smaller than the template's "
                         "frame (%d)" % (height, width, frame.height))
    steps = math.ceil(math.log2(shorter / frame.height) * d.steps_per_octave)
    exponents = np.arange(steps, -1, -1, dtype=np.float64) / max(steps, 1)
    sizes = frame.height * c_power(shorter / frame.height, exponents)
    return sizes, frame.height / sizes


def detect_faces(grey, template, d=DetectSettings()):
    """The detections of a template in a grey photo, best first, at most d.top.

    template is a vx.faces.Template (record, frame, settings).  Returns a
    dict with boxes (n x 4, [top bottom left right], pixel k covering
    [k - 1, k]), scores (n, after the penalty) and template_scores (before
    it), resolution and copy (1-based), factor, rotation, stretch of each,
    the search's sizes, factors and anchors per resolution, and seconds.
    """
    started = time.perf_counter()
    p, frame = template.settings, template.frame
    bank = filter_bank(p)
    sizes, factors = search_factors(grey.shape[0], grey.shape[1], frame, d)
    records, warps = template_family(template.record, p.num_orient, d.rotations, d.stretches)
    columns, _ = score_resolutions(grey, factors, records, bank, p)
    columns, penalties, anchors = penalise(columns, d)
    detections = match_peaks(columns, d.suppress_radius, -float(np.finfo(np.float32).max))
    order = np.argsort(-detections[4], kind='stable')
    if d.top > 0:
        order = order[:d.top]
    detections = detections[:, order].astype(np.float64)

    resolution = detections[2].astype(int) + 1
    copy = detections[3].astype(int) + 1
    found = dict(resolution=resolution, copy=copy, factor=factors[resolution - 1],
                 rotation=warps[copy - 1, 0], stretch=warps[copy - 1, 1],
                 scores=detections[4], sizes=sizes, factors=factors, anchors=anchors)
    found['template_scores'] = detections[4] + penalties[resolution - 1].astype(np.float64)
    found['boxes'] = calibrated_boxes(
        detection_boxes(detections[0], detections[1], found['factor'], found['stretch'],
                        frame, p.subsample), d.box_scale, d.box_shift)
    found['seconds'] = time.perf_counter() - started
    return found


def penalise(columns, d):
    """Each resolution's SUM2 maps less d.window_penalty * log(its anchors), in single.

    The best background score grows with a resolution's number of anchors,
    so that much is taken off for the resolutions to compare fairly; anchors
    whose own score is below d.score_threshold drop out (minus infinity).
    """
    anchors = np.array([np.asarray(column[0]).size for column in columns])
    penalties = np.array([d.window_penalty * math.log(n) for n in anchors], np.float32)
    penalised = []
    for column, penalty in zip(columns, penalties):
        maps = []
        for raw in column:
            raw = np.asarray(raw)
            lowered = raw - penalty
            lowered[raw < np.float32(d.score_threshold)] = -np.inf
            maps.append(lowered)
        penalised.append(maps)
    return penalised, penalties, anchors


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
