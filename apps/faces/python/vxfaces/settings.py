"""The face roads' settings and training frame, read from apps/faces/settings.txt.

The host road reads the same file (read_settings.m), so both roads learn
and search with the same values, bit for bit.  Each section becomes a frozen
dataclass whose fields are the file's names in snake case (numOrient is
num_orient), in the file's order, with the file's values as defaults: a
whole number is an int, a number with a point or a fraction a float, a list
a tuple, and linspace(a, b, n) the tuple of the host's linspace.
"""
from dataclasses import field, fields, make_dataclass
import os
import re

import numpy as np

from .maps import host_linspace

# The file in the application's folder, or the copy an installed package
# carries beside this module (setup.py puts it there).
_HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS_FILE = next((path for path in (os.path.join(_HERE, 'settings.txt'),
                                        os.path.join(_HERE, '..', '..', 'settings.txt'))
                      if os.path.exists(path)), os.path.join(_HERE, '..', '..', 'settings.txt'))


def _number(word, where):
    halves = word.split('/')
    try:
        if len(halves) == 2:
            return float(halves[0]) / float(halves[1])
        if len(halves) == 1:
            return float(word) if re.search(r'[.eE]', word) else int(word)
    except ValueError:
        pass
    raise ValueError("%s: '%s' is not a number" % (where, word))


def _value(text, where):
    spaced = re.fullmatch(r'linspace\((.*)\)', text)
    if spaced:
        words = [w.strip() for w in spaced.group(1).split(',')]
        if len(words) != 3:
            raise ValueError('%s: linspace takes a, b and n' % where)
        first, last, count = (_number(w, where) for w in words)
        return tuple(host_linspace(float(first), float(last), int(count)))
    listed = re.fullmatch(r'\[(.*)\]', text)
    if not listed:
        return _number(text, where)
    values = [_number(w, where) for w in listed.group(1).split()]
    if any(isinstance(v, float) for v in values):
        values = [float(v) for v in values]
    return tuple(values)


def read_settings(section, path=SETTINGS_FILE):
    """The section [section] of the settings file: (host name, value) pairs in file order."""
    found, current, values = False, None, []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            head = re.fullmatch(r'\[(\w+)\]', line)
            if head:
                current = head.group(1)
                found = found or current == section
                continue
            if current != section:
                continue
            where = '%s, line %d' % (path, number)
            setting = re.fullmatch(r'(\w+)\s*=\s*(.+)', line)
            if not setting:
                raise ValueError("%s: expected name = value, found '%s'" % (where, line))
            values.append((setting.group(1), _value(setting.group(2), where)))
    if not found:
        raise ValueError('%s has no section [%s]' % (path, section))
    return values


def snake_case(name):
    """numOrient -> num_orient: a host setting's name as a Python field's."""
    return re.sub(r'(?<=[a-z0-9])([A-Z])', r'_\1', name).lower()


def _settings_class(name, section, doc):
    """A frozen dataclass of one section, and its field-to-host-name table."""
    values = read_settings(section)
    kind = make_dataclass(name, [(snake_case(host), type(value), field(default=value))
                                 for host, value in values], frozen=True)
    # Made here, not by a class statement: pickling (Dask sends settings to its
    # workers) finds the class through its module and name.
    kind.__module__, kind.__qualname__, kind.__doc__ = __name__, name, doc
    return kind, {snake_case(host): host for host, _ in values}


Settings, HOST_NAMES = _settings_class(
    'Settings', 'demo', "The face demo's settings (face_demo_settings.m), section [demo].")
Frame, FRAME_NAMES = _settings_class(
    'Frame', 'frame', "The training frame: its size in pixels and the anchor's MAX1 cell (1-based).")
DetectSettings, DETECT_NAMES = _settings_class(
    'DetectSettings', 'detect',
    "The search's settings (detect_settings.m), section [detect]; the filters are the template's own.")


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
