"""vx: the modules (the nine and our own two) from Python and NumPy, through our own host layer.

    import numpy as np, vx
    sum1 = [np.random.rand(40, 40).astype(np.float32) for _ in range(16)]
    max1, trace, shift_row, shift_col, shift_ori = vx.call("vx_PeakPool", 16, sum1, 3, 1, 2)
    pooled = vx.peak_pool(16, sum1, along_span=3, ori_span=1, subsample=2)

`vx.call` calls any module exactly as a host script does; the functions named
after the modules (`vx.peak_pool`, ...) take keyword arguments and return
named tuples. See `help(vx.call)` for how arguments map to host arrays.
"""
from ._call import EDITIONS, Cell, Error, call
from ._version import __version__

__all__ = ["EDITIONS", "Cell", "Error", "call", "__version__"]
from ._modules import FUNCTIONS as _FUNCTIONS
from ._modules import RESULT_TYPES as _RESULT_TYPES

globals().update(_FUNCTIONS)
globals().update(_RESULT_TYPES)  # vx.PeakPoolResult, ...: the named tuples the functions return
__all__ += list(_FUNCTIONS) + list(_RESULT_TYPES)
