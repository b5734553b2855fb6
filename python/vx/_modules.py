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
from ._table import (_DETECTION_FIELDS, _DTYPES, _MODULES, _RECORD_FIELDS, _VECTOR_RESULTS,
                     DOUBLE, DOUBLE_MAPS, DOUBLE_OUT, INT32_MAPS, INT32_VECTOR, INT32_VECTORS, NUMBER, RECORDS,
                     SINGLE, SINGLE_MAPS, SINGLE_VECTOR, docstring)

try:
    from ._help import HELP
except ImportError:  # a source tree without a build
    HELP = {}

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
    if kind in (SINGLE, SINGLE_VECTOR, INT32_VECTOR, DOUBLE_OUT, DOUBLE):
        return _array(function, name, value, dtype, kind not in (SINGLE, DOUBLE), written)
    if kind in (SINGLE_MAPS, INT32_MAPS, DOUBLE_MAPS) and isinstance(value, np.ndarray) and value.ndim == 3:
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


_FUNCTION_OF = {module: function for function, module, _, _ in _MODULES}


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
    run.__doc__ = docstring(function, module, parameters, results,
                            result_type.__name__ if result_type else None, written,
                            HELP.get(module, ""), _FUNCTION_OF)
    run.Result = result_type
    return run


FUNCTIONS = {name: _make(name, module, parameters, results)
             for name, module, parameters, results in _MODULES}
RESULT_TYPES = {f.Result.__name__: f.Result for f in FUNCTIONS.values() if f.Result is not None}
globals().update(FUNCTIONS)
__all__ = list(FUNCTIONS)
