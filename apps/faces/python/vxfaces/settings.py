"""The face roads' settings and training frame, in one place (face_demo_settings.m)."""
from dataclasses import dataclass, field, fields

import numpy as np

from .maps import host_linspace


@dataclass(frozen=True)
class Settings:
    """The face demo's settings, in one place (face_demo_settings.m)."""
    num_orient: int = 16          # orientations, pi/16 apart
    half_width: int = 2           # filters are 5 x 5
    wavelength: float = 3.0       # pixels, across the stroke
    sigma: float = 1.2            # width of the filters' Gaussian envelope
    margin: int = 2               # frame left out of local means and histograms
    norm_half: int = 6            # local mean over a 13 x 13 window
    floor_ratio: float = 0.01     # divisor at least 1% of the largest local mean
    saturation: float = 3.0       # responses saturate at 3
    bin_width: float = 0.05       # histogram of saturated responses ...
    num_bins: int = 60            # ... over [0, 3]
    along_span: int = 1           # pooling: one pixel either side along the stroke
    ori_span: int = 0             # no orientation shift
    subsample: int = 1            # a MAX1 cell per pixel
    num_element: int = 20         # at most 20 elements
    half_size: int = 2            # element symbols are 5 x 5
    shift_reach: int = 0          # candidate cells up to the frame's margin
    inhibit_threshold: float = 0.3
    lambdas: tuple = field(default_factory=lambda: tuple(host_linspace(-10.0, 10.0, 201)))
    rotations: tuple = (-1, 0, 1)
    stretches: tuple = (0.9, 1.0, 1.1)
    size_range: tuple = (1 / 7, 1 / 3)  # face heights searched, parts of the height
    num_resolutions: int = 6
    suppress_radius: int = 12
    score_threshold: float = 0.0


@dataclass(frozen=True)
class Frame:
    """The training frame: its size in pixels and the anchor's MAX1 cell (1-based)."""
    height: int = 25
    width: int = 25
    anchor_row: int = 13
    anchor_col: int = 13


# Each setting's name in the host scripts' settings struct.
HOST_NAMES = {
    'num_orient': 'numOrient', 'half_width': 'halfWidth', 'wavelength': 'wavelength',
    'sigma': 'sigma', 'margin': 'margin', 'norm_half': 'normHalf', 'floor_ratio': 'floorRatio',
    'saturation': 'saturation', 'bin_width': 'binWidth', 'num_bins': 'numBins',
    'along_span': 'alongSpan', 'ori_span': 'oriSpan', 'subsample': 'subsample',
    'num_element': 'numElement', 'half_size': 'halfSize', 'shift_reach': 'shiftReach',
    'inhibit_threshold': 'inhibitThreshold', 'lambdas': 'lambdas', 'rotations': 'rotations',
    'stretches': 'stretches', 'size_range': 'sizeRange', 'num_resolutions': 'numResolutions',
    'suppress_radius': 'suppressRadius', 'score_threshold': 'scoreThreshold',
}
FRAME_NAMES = {'height': 'height', 'width': 'width', 'anchor_row': 'anchorRow',
               'anchor_col': 'anchorCol'}


def to_host(values, names):
    """A settings or frame object as the host scripts' struct: a dict of float64 arrays."""
    return {names[f.name]: np.atleast_2d(np.asarray(getattr(values, f.name), np.float64))
            for f in fields(values)}


def from_host(kind, struct, names):
    """Settings or a Frame from the host scripts' struct (a dict of arrays or numbers)."""
    values = {}
    for f in fields(kind):
        host = names[f.name]
        if host not in struct:
            continue
        v = np.asarray(struct[host], np.float64).ravel()
        if isinstance(f.default, tuple) or f.name == 'lambdas':
            values[f.name] = tuple(float(x) for x in v)
        elif isinstance(f.default, int):
            values[f.name] = int(v[0])
        else:
            values[f.name] = float(v[0])
    return kind(**values)
