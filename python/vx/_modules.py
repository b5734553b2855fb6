"""One Python function per module: keyword arguments, checked before any work,
and named-tuple results. Each calls its module through vx.call.

Arguments follow NumPy's ways where the host's form would surprise: a list
of maps may be a 3-D stack (n, H, W); a vector that is only read may be a
1-D array or a sequence of numbers (taken when its values convert exactly);
either memory order is taken. Results: vectors come back 1-D, detections as
a structured array with one row per detection. Arrays of another dtype are
refused, never converted: the modules compute in single precision, and the
message says how to convert."""
import collections
import inspect

import numpy as np

from ._call import IN_PLACE, call

try:
    from ._help import HELP
except ImportError:  # a source tree without a build
    HELP = {}

# What a parameter must be. Vectors may also be 1-D arrays (taken as columns).
NUMBER = "a number"
SINGLE = "a float32 (single) array"
SINGLE_VECTOR = "a float32 (single) vector"
INT32_VECTOR = "an int32 vector"
DOUBLE_OUT = "a writeable float64 array"
SINGLE_MAPS = "a list of float32 (single) 2-D arrays or a float32 3-D stack (n, H, W)"
INT32_MAPS = "a list of int32 2-D arrays or an int32 3-D stack (n, H, W)"
INT32_VECTORS = "a list of int32 vectors"
RECORDS = "a list of TemplateRecord dicts"

# Results that are not passed on as the host gives them: n x 1 vectors come
# back 1-D, and each module's detections (k x n single, a column per
# detection) as a structured array of n rows with these fields.
_VECTOR_RESULTS = {"warped_row", "warped_col", "warped_ori", "warped_scale"}
_DETECTION_FIELDS = {
    "vx_MatchPeaks": (("row", np.int32), ("col", np.int32), ("resolution", np.int32),
                      ("template", np.int32), ("score", np.float32)),
    "vx_BestMatch": (("row", np.int32), ("col", np.int32), ("template", np.int32),
                     ("score", np.float32)),
}

_RECORD_FIELDS = ("selectedRow", "selectedCol", "selectedOri", "selectedScale",
                  "selectedLambda", "selectedLogZ")

# name, module, parameters (name, kind), results
_MODULES = [
    ("region_balance", "vx_RegionBalance",
     [("map_height", NUMBER), ("map_width", NUMBER), ("num_maps", NUMBER), ("margin", NUMBER),
      ("half_rows", NUMBER), ("half_cols", NUMBER), ("maps", SINGLE_MAPS),
      ("floor_ratio", NUMBER)], ()),
    ("value_bins", "vx_ValueBins",
     [("cell_rows", NUMBER), ("cell_cols", NUMBER), ("maps", SINGLE_MAPS), ("border", NUMBER),
      ("map_height", NUMBER), ("map_width", NUMBER), ("bin_width", NUMBER),
      ("num_bins", NUMBER), ("histogram", SINGLE_VECTOR), ("saturation", NUMBER)], ()),
    ("peak_pool", "vx_PeakPool",
     [("num_orient", NUMBER), ("sum1_maps", SINGLE_MAPS), ("along_span", NUMBER),
      ("ori_span", NUMBER), ("subsample", NUMBER)],
     ("max1_maps", "max1_trace", "shift_row", "shift_col", "shift_ori")),
    ("joint_outline", "vx_JointOutline",
     [("num_orient", NUMBER), ("shift_reach", NUMBER), ("ignored", NUMBER),
      ("subsample", NUMBER), ("num_element", NUMBER), ("num_selected", DOUBLE_OUT),
      ("stop_threshold", NUMBER), ("num_image", NUMBER), ("map_height", NUMBER),
      ("map_width", NUMBER), ("sum1_maps", SINGLE_MAPS), ("max1_maps", SINGLE_MAPS),
      ("max1_trace", INT32_MAPS), ("half_size", NUMBER), ("inhibition_maps", SINGLE_MAPS),
      ("symbol_maps", SINGLE_MAPS), ("table_size", NUMBER), ("lambda_table", SINGLE_VECTOR),
      ("mean_table", SINGLE_VECTOR), ("log_z_table", SINGLE_VECTOR),
      ("out_ori", SINGLE_VECTOR), ("out_row", SINGLE_VECTOR), ("out_col", SINGLE_VECTOR),
      ("out_lambda", SINGLE_VECTOR), ("out_log_z", SINGLE_VECTOR),
      ("template_drawing", SINGLE), ("instance_drawings", SINGLE_MAPS),
      ("shift_row", INT32_VECTORS), ("shift_col", INT32_VECTORS),
      ("shift_ori", INT32_VECTORS)], ()),
    ("shape_warp", "vx_ShapeWarp",
     [("scale_shift", NUMBER), ("row_stretch", NUMBER), ("col_stretch", NUMBER),
      ("rotation", NUMBER), ("elem_row", SINGLE_VECTOR), ("elem_col", SINGLE_VECTOR),
      ("elem_ori", SINGLE_VECTOR), ("elem_scale", SINGLE_VECTOR), ("num_orient", NUMBER)],
     ("warped_row", "warped_col", "warped_ori", "warped_scale")),
    ("match_score", "vx_MatchScore",
     [("num_orient", NUMBER), ("max1_maps", SINGLE_MAPS), ("templates", RECORDS),
      ("subsample", NUMBER), ("element_offset", NUMBER)], ("sum2_maps",)),
    ("best_match", "vx_BestMatch",
     [("neighbour_templates", INT32_VECTORS), ("sum2_maps", SINGLE_MAPS),
      ("shift_range", NUMBER), ("size_templates", INT32_VECTOR), ("subsample", NUMBER)],
     ("max2_maps", "arg_shift", "arg_template", "shift_table", "detections")),
    ("match_peaks", "vx_MatchPeaks",
     [("sum2_maps", SINGLE_MAPS), ("suppress_radius", NUMBER), ("score_threshold", NUMBER)],
     ("detections",)),
    ("patch_cut", "vx_PatchCut",
     [("maps", SINGLE_MAPS), ("row_centre", NUMBER), ("col_centre", NUMBER),
      ("ori_shift", NUMBER), ("scale_shift", NUMBER), ("mirror", NUMBER),
      ("row_table", SINGLE), ("col_table", SINGLE), ("num_orient", NUMBER),
      ("num_scale", NUMBER), ("patch_rows", NUMBER), ("patch_cols", NUMBER)], ("patches",)),
]

_DTYPES = {SINGLE: np.float32, SINGLE_VECTOR: np.float32, INT32_VECTOR: np.int32,
           DOUBLE_OUT: np.float64, SINGLE_MAPS: np.float32, INT32_MAPS: np.int32,
           INT32_VECTORS: np.int32, RECORDS: np.float32}


def _exact_vector(function, where, value, dtype):
    """A sequence of numbers as a 1-D array of dtype, when every value converts exactly."""
    name = np.dtype(dtype).name
    try:
        given = np.asarray(value)
    except ValueError:  # ragged
        given = None
    if given is None or given.ndim != 1 or given.dtype.kind not in "iuf":
        raise TypeError(f"{function}: {where} must be a NumPy {name} array or a flat sequence "
                        f"of numbers")
    with np.errstate(invalid="ignore", over="ignore"):
        converted = given.astype(dtype)
        exact = np.array_equal(converted, given, equal_nan=given.dtype.kind == "f")
    if not exact:
        raise TypeError(f"{function}: {where} holds values that {name} cannot hold exactly; "
                        f"convert them first if that is meant: np.asarray(values, np.{name})")
    return converted


def _same_dtype(function, where, value, dtype):
    # Never converted here: the modules compute in the precision they are given.
    if value.dtype != dtype:
        name = np.dtype(dtype).name
        raise TypeError(f"{function}: {where} must have dtype {name}, not {value.dtype}; "
                        f"convert it first if that is meant: {where.split('[')[0]}.astype(np.{name})")


def _array(function, where, value, dtype, vector, written):
    name = np.dtype(dtype).name
    if not isinstance(value, np.ndarray):
        if vector and not written and isinstance(value, (list, tuple)):
            return _exact_vector(function, where, value, dtype).reshape(-1, 1)
        also = " (it is written in place)" if vector else ""
        raise TypeError(f"{function}: {where} must be a NumPy {name} array{also}, "
                        f"not {type(value).__name__}")
    _same_dtype(function, where, value, dtype)
    if vector and value.ndim == 1:
        return value.reshape(-1, 1)  # a view: writes still reach the caller's array
    if value.ndim != 2:
        raise ValueError(f"{function}: {where} must be a 2-D array{' or a 1-D vector' if vector else ''}, "
                         f"not {value.ndim}-D with shape {value.shape}")
    return value


def _checked(function, name, kind, value, written):
    """The argument as vx.call takes it, or a clear error naming it."""
    if kind == NUMBER:
        if isinstance(value, (bool, int, float)):
            return value
        if isinstance(value, (np.ndarray, np.generic)) and np.size(value) == 1:
            return np.asarray(value).reshape(1, 1)
        raise TypeError(f"{function}: {name} must be a number, not {type(value).__name__}")
    dtype = _DTYPES[kind]
    if kind in (SINGLE, SINGLE_VECTOR, INT32_VECTOR, DOUBLE_OUT):
        return _array(function, name, value, dtype, kind != SINGLE, written)
    if kind in (SINGLE_MAPS, INT32_MAPS) and isinstance(value, np.ndarray) and value.ndim == 3:
        # A stack: its maps are views, so writes reach the caller's stack.
        _same_dtype(function, name, value, dtype)
        value = list(value)
    if not isinstance(value, (list, tuple)):
        shown = f"{value.ndim}-D array" if isinstance(value, np.ndarray) else type(value).__name__
        raise TypeError(f"{function}: {name} must be {kind}, not a {shown}")
    items = []
    for i, item in enumerate(value):
        where = f"{name}[{i}]"
        if item is None:
            items.append(None)
        elif kind == RECORDS:
            if not isinstance(item, dict) or set(_RECORD_FIELDS) - set(item):
                raise TypeError(f"{function}: {where} must be a dict with the fields "
                                + ", ".join(_RECORD_FIELDS))
            items.append({k: _array(function, f"{where}[{k!r}]", v, dtype, True, written)
                          if k in _RECORD_FIELDS else v for k, v in item.items()})
        else:
            items.append(_array(function, where, item, dtype, kind == INT32_VECTORS, written))
    shape = getattr(value, "shape", None)
    return type(value)(items, shape) if shape is not None else items


def _result(module, name, value):
    """A result in NumPy's ways: vectors 1-D, detections a table of one row each."""
    if name in _VECTOR_RESULTS:
        return np.asarray(value).reshape(-1)
    if name == "detections":
        fields = _DETECTION_FIELDS[module]
        columns = np.asarray(value).reshape(len(fields), -1)
        table = np.empty(columns.shape[1], dtype=list(fields))
        for (field, _), column in zip(fields, columns):
            table[field] = column  # row, column, resolution and template are whole numbers
        return table
    return value


def _make(function, module, parameters, results):
    names = [p for p, _ in parameters]
    written = IN_PLACE.get(module, ())
    result_type = None
    if results:
        result_type = collections.namedtuple(
            "".join(part.title() for part in function.split("_")) + "Result", results)

    def run(*args, edition=None, **kwargs):
        bound = signature.bind(*args, **kwargs)
        values = [_checked(function, name, kind, bound.arguments[name], position in written)
                  for position, (name, kind) in enumerate(parameters)]
        out = call(module, *values, nout=len(results), edition=edition)
        if result_type is None:
            return None
        out = out if len(results) > 1 else (out,)
        return result_type(*(_result(module, name, value) for name, value in zip(results, out)))

    signature = inspect.Signature(
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_OR_KEYWORD) for n in names])
    run.__signature__ = signature.replace(parameters=list(signature.parameters.values()) + [
        inspect.Parameter("edition", inspect.Parameter.KEYWORD_ONLY, default=None)])
    run.__name__ = run.__qualname__ = function
    run.__module__ = "vx"
    lines = [f"Calls {module} with its arguments in the same order; keyword arguments work.", ""]
    lines += [f"    {name}: {kind}" for name, kind in parameters]
    lines.append("")
    if result_type is None:
        lines.append("Returns None: the module writes its results into the arrays passed in.")
    else:
        lines.append(f"Returns {result_type.__name__}({', '.join(results)}).")
    lines.append("Raises vx.Error for the module's own errors; TypeError or ValueError for an "
                 "argument of the wrong kind, before any work.")
    if module in HELP:
        lines += ["", HELP[module]]
    run.__doc__ = "\n".join(lines)
    run.Result = result_type
    return run


FUNCTIONS = {name: _make(name, module, parameters, results)
             for name, module, parameters, results in _MODULES}
globals().update(FUNCTIONS)
__all__ = list(FUNCTIONS)
