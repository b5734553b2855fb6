"""The detect command's verification stage (verifier_features.m, detection_features.m,
verifier_scores.m, read_verifier.m): each detection's frame, cut out of its
resolution, described as for learning and scored by the weights of the
settings file's section [verifier]."""
import math

import numpy as np

from vx import call
from . import frame_tables, max1_maps, response_maps
from .maps import resize_image
from .settings import read_settings


def read_verifier(record):
    """The section [verifier] as a dict (bias, weights), checked against the template's lambdas."""
    verifier = dict(read_settings('verifier'))
    lambdas = np.asarray(verifier['templateLambda'], np.float64).astype(np.float32)
    own = np.asarray(record['selectedLambda'], np.float32).ravel()
    if lambdas.size != own.size or np.any(lambdas != own):
        raise ValueError('detect_faces: the verifier (settings.txt, [verifier]) was learned for '
                         'another template; learn it again (apps/faces/learn_verifier.sh) or search '
                         'with verifyWeight 0')
    return dict(bias=float(verifier['bias']),
                weights=np.asarray(verifier['weights'], np.float64).ravel())


def verifier_features(patch, record, frame, bank, p):
    """The MAX1 values under the template's elements, then the 5 x 5 blocks' means per orientation pair.

    As verifier_features.m, in its order and with its sums (cumsum, so in
    a fixed order): elements outside the maps read -10; blocks run down the
    columns, column after column, the pairs (1-2, 3-4, ...) fastest.
    """
    if p.num_orient % 2:
        raise ValueError('verifier_features: the template has %d orientations, not an even number'
                         % p.num_orient)
    maps, _ = response_maps([np.asarray(patch, np.float64)], bank, p, histogram=False)
    max1 = [np.asarray(m) for m in max1_maps(maps, p)[0]]
    height, width = max1[0].shape
    rows = np.asarray(record['selectedRow'], np.float32).ravel()
    cols = np.asarray(record['selectedCol'], np.float32).ravel()
    oris = np.asarray(record['selectedOri'], np.float32).ravel()
    values = []
    for row, col, ori in zip(rows, cols, oris):
        r = math.trunc(float(np.float32(frame.anchor_row - 1) + row))
        c = math.trunc(float(np.float32(frame.anchor_col - 1) + col))
        if r < 0 or r >= height or c < 0 or c >= width:
            values.append(-10.0)
        else:
            values.append(float(max1[int(ori)][r, c]))
    means = []
    for bc in range(width // 5):
        for br in range(height // 5):
            block = (slice(br * 5, br * 5 + 5), slice(bc * 5, bc * 5 + 5))
            for g in range(p.num_orient // 2):
                cells = np.concatenate([max1[2 * g][block].ravel(order='F'),
                                        max1[2 * g + 1][block].ravel(order='F')]).astype(np.float64)
                means.append(np.cumsum(cells)[-1] / cells.size)
    return np.array(values + means, np.float64)


def detection_features(grey, anchors, factors, rotations, stretches, record, frame, bank, p):
    """verifier_features of each detection's frame, cut out of the photo resized by its factor.

    anchors (n x 2) are the detections' SUM2 anchors, 0-based; the photo is
    resized once per factor; pixels outside it are 0 (detection_features.m).
    """
    factors = np.asarray(factors, np.float64).ravel()
    features = [None] * factors.size
    s = p.subsample
    for factor in np.unique(factors):
        level = resize_image(grey, factor).astype(np.float32)
        for i in np.flatnonzero(factors == factor):
            row_table, col_table = frame_tables(frame, rotations[i], stretches[i], p.num_orient, s)
            anchor = (np.asarray(anchors[i], np.float64) + 1) * s - 1
            patch = call('vx_PatchCut', [level], anchor[0], anchor[1], 0, 0, 0, row_table, col_table,
                         1, 1, frame.height, frame.width, nout=1)[0]
            features[i] = verifier_features(patch, record, frame, bank, p)
    return np.array(features, np.float64).reshape(factors.size, -1)


def verifier_scores(features, verifier):
    """bias + weights . features of each row, added up in order (bias first), as verifier_scores.m."""
    weights = verifier['weights']
    if features.shape[0] and weights.size != features.shape[1]:
        raise ValueError('verifier_scores: %d weights for %d features' % (weights.size, features.shape[1]))
    return np.array([np.cumsum(np.concatenate(([verifier['bias']], weights * row)))[-1]
                     for row in features], np.float64)
