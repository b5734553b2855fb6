"""vx.call: any module called as a host calls it, through our own host layer.

Arguments map to host arrays as follows:

- a Python number is a 1 x 1 double; a NumPy scalar or 0-d array is a 1 x 1
  array of its class;
- a 2-D NumPy array of H rows and W columns is an H x W host array of its
  class (float32 single, float64 double, int32 int32, ...), in either memory
  order;
- a list (or tuple) is a 1 x n cell array in linear order; a `Cell` carries
  another shape; None inside a cell is an empty cell;
- a dict is a 1 x 1 struct with its keys as fields, in order.

Results come back the same way: numeric results as NumPy arrays of the host's
class and shape (a 1 x 1 result stays a 1 x 1 array), cells as `Cell`.
"""
import os
import re
import sys
import threading

import numpy as np

from . import _native
from ._tables import MODULES

# The arrays each module writes into, by 0-based argument position, and the
# results each module makes, asked for when nout is None: from the modules'
# tables.
IN_PLACE = {module: written for _, module, _, _, written in MODULES if written}
RESULT_COUNTS = {module: len(results) for _, module, _, results, _ in MODULES}

# The most results a module missing from the tables may be asked for.
MAX_RESULTS = 64

EDITIONS = ("edition64", "edition32")
DEFAULT_EDITION = "edition64"

_HOST_CLASSES = {np.dtype(t) for t in ("float64", "float32", "int8", "uint8", "int16", "uint16",
                                       "int32", "uint32", "int64", "uint64", "bool")}


class Error(ValueError):
    """A module ended its call through the host's error exit.

    `message` is the module's text, `identifier` its identifier where the host
    layer gives one (else None), `module` the module's name.
    """

    def __init__(self, message, identifier=None, module=None):
        super().__init__(message)
        self.message = message
        self.identifier = identifier or None
        self.module = module

    def __str__(self):
        # Shown as a host shows a module's error: opened by the module's name.
        if self.module and not self.message.startswith(self.module + ":"):
            return f"{self.module}: {self.message}"
        return self.message


class Cell(list):
    """A host cell array: its cells in linear (column-major) order, and its shape.

    A plain list passed as an argument is a 1 x n cell; results that are cells
    come back as Cell, so passing them on keeps their shape.
    """

    def __init__(self, items=(), shape=None):
        super().__init__(items)
        if shape is None:
            shape = (1, len(self))
        rows, cols = (int(n) for n in shape)
        if rows < 0 or cols < 0 or rows * cols != len(self):
            raise ValueError(f"a {rows} x {cols} cell holds {rows * cols} cells, not {len(self)}")
        self.shape = (rows, cols)

    def __repr__(self):
        return f"Cell({list.__repr__(self)}, shape={self.shape})"


def _make_cell(items, rows, cols):
    return Cell(items, (rows, cols))


class _Arguments:
    """Puts a call's arguments in the form the host takes, before any work.

    The same array met twice (the same memory, layout and class) becomes one
    host array seen twice, as the same variable passed twice in a host script.
    Arrays the module writes must be writeable; those not in column-major
    order are copied in, and copied back after a call that succeeds. With
    `copying` false nothing is copied: `copy_bytes` then adds up what the
    copies would take, so that they can be held to the memory budget first.
    """

    def __init__(self, module, copying=True):
        self.module = module
        self.copying = copying
        self.copy_bytes = 0
        self.prepared = {}      # layout key -> (original, array lent to the host, written)
        self.copy_back = []     # (caller's array, column-major copy)

    def convert(self, value, where, written):
        if isinstance(value, (np.ndarray, np.generic)):
            return self._array(np.asarray(value), where, written)
        if isinstance(value, (bool, int, float)):
            if written:
                raise ValueError(f"{where} of {self.module} is written in place: "
                                 "pass a writeable NumPy array, not a number")
            return float(value)
        if isinstance(value, (list, tuple)):
            shape = getattr(value, "shape", (1, len(value)))
            items = [None if v is None else self.convert(v, f"{where}, cell {i}", written)
                     for i, v in enumerate(value)]
            return Cell(items, shape)
        if isinstance(value, dict):
            fields = {}
            for name, v in value.items():
                if not isinstance(name, str):
                    raise TypeError(f"{where} of {self.module}: struct field names must be str")
                fields[name] = self.convert(v, f"{where}, field {name!r}", written)
            return fields
        if value is None:
            raise TypeError(f"{where} of {self.module}: None is only an empty cell inside a list")
        raise TypeError(f"{where} of {self.module}: no host form for {type(value).__name__}")

    def _array(self, array, where, written):
        if array.dtype not in _HOST_CLASSES:
            raise TypeError(f"{where} of {self.module}: dtype {array.dtype} has no host class "
                            "(use float32 for single, int32, float64 for double)")
        if array.ndim == 0 and not written:
            array = array.reshape(1, 1)
        if array.ndim != 2:
            raise ValueError(f"{where} of {self.module} must be a 2-D array (H x W), "
                             f"not {array.ndim}-D with shape {array.shape}")
        if written and not array.flags.writeable:
            raise ValueError(f"{where} of {self.module} is written in place but is not writeable")
        key = (array.__array_interface__["data"][0], array.shape, array.strides, array.dtype.str)
        known = self.prepared.get(key)
        if known is not None:
            original, lent, was_written = known
            if written and not was_written:
                # Met first where it is only read: the module writes it too.
                if lent is not original:
                    self.copy_back.append((original, lent))
                self.prepared[key] = (original, lent, True)
            return lent
        entry = self._lend(array, written)
        self.prepared[key] = entry
        return entry[1]

    def _lend(self, array, written):
        if array.flags.f_contiguous:
            lent = array
        elif not self.copying:
            self.copy_bytes += array.size * array.itemsize
            lent = array
        else:
            lent = np.asfortranarray(array)
        if written and lent is not array:
            self.copy_back.append((array, lent))
        return (array, lent, written)

    def check_overlaps(self):
        """No two different arrays of a call may share memory if one is written."""
        spans = []
        for original, _, written in self.prepared.values():
            if original.size:
                low, high = np.byte_bounds(original)
                spans.append((low, high, original, written))
        spans.sort(key=lambda s: s[0])
        active = []
        for low, high, original, written in spans:
            active = [s for s in active if s[1] > low]
            for other in active:
                if (written or other[3]) and np.shares_memory(original, other[2]):
                    raise ValueError(f"two different arrays passed to {self.module} share memory "
                                     "and one of them is written in place; pass copies")
            active.append((low, high, original, written))

    def finish(self):
        for original, lent in self.copy_back:
            original[...] = lent


_hosts = {}
_hosts_lock = threading.Lock()


def _module_directory(edition):
    # An installed package carries its plug-ins; the build tree's package uses the build's.
    packaged = os.path.join(os.path.dirname(__file__), "modules", edition)
    return packaged if os.path.isdir(packaged) else _native.module_directory(edition)


def _host(edition):
    if edition not in EDITIONS:
        raise ValueError(f"edition must be one of {EDITIONS}, not {edition!r}")
    with _hosts_lock:
        host = _hosts.get(edition)
        if host is None:
            host = _hosts[edition] = _native.Host(_module_directory(edition))
        return host


def call(module, *args, nout=None, edition=None):
    """Calls a module by name as a host does and returns its results.

    `nout` is the number of results asked for (nargout in a host script); by
    default every result the module makes, and never more (asking for more
    raises `vx.Error` before the call). No result gives None, one result
    the result itself, several a tuple. A failing call raises `vx.Error` with
    the module's message and changes none of the caller's arrays. Console
    lines the module prints go to sys.stdout. `edition` is "edition64" (the
    default) or "edition32".
    """
    if not isinstance(module, str) or not re.fullmatch(r"[A-Za-z]\w*", module):
        raise ValueError(f"not a module name: {module!r}")
    if nout is None:
        nout = RESULT_COUNTS.get(module, 1)
    if not isinstance(nout, int) or isinstance(nout, bool) or nout < 0:
        raise ValueError(f"nout must be a whole number >= 0, not {nout!r}")
    most = RESULT_COUNTS.get(module, MAX_RESULTS)
    if nout > most:
        makes = "no result" if most == 0 else f"{most} result" + ("s" if most > 1 else "")
        raise Error(f"{module}: nout {nout} asks for more results than it makes ({makes})",
                    f"vx:{module}:argument", module)
    host = _host(edition or DEFAULT_EDITION)
    loadable, why = host.can_load(module)
    if not loadable:
        raise ValueError(f"cannot load module {module}: {why}")

    written = IN_PLACE.get(module, ())

    def prepare(prepared):
        host_args = [prepared.convert(a, f"argument {i + 1}", i in written)
                     for i, a in enumerate(args)]
        prepared.check_overlaps()
        return host_args

    # The copies count against the module's memory budget before any is made.
    sizing = _Arguments(module, copying=False)
    prepare(sizing)
    if sizing.copy_bytes:
        refused = _native.refuse_copies(module, float(sizing.copy_bytes))
        if refused is not None:
            raise Error(refused[1], refused[0], module)
    prepared = _Arguments(module)
    host_args = prepare(prepared)

    ok, message, identifier, console, results = host.call(module, host_args, nout, _make_cell)
    if ok:
        prepared.finish()
    if console:
        sys.stdout.write(console)
    if not ok:
        raise Error(message, identifier, module)
    for i, r in enumerate(results[:nout]):
        if r is None and nout > 0:
            raise Error(f"{module} gave no result {i + 1}", None, module)
    if nout == 0:
        return None
    if nout == 1:
        return results[0]
    return tuple(results[:nout])
