"""The modules' Python forms: what each parameter must be, the results that
take NumPy's form, and the docstrings in Python's terms made from the host
help. Plain Python and NumPy, so that the build can read it (make_stubs.py)
without the native module."""
import re

import numpy as np

# What a parameter must be. Vectors may also be 1-D arrays (taken as columns).
NUMBER = "a number"
SINGLE = "a float32 (single) array"
SINGLE_VECTOR = "a float32 (single) vector"
INT32_VECTOR = "an int32 vector"
DOUBLE_OUT = "a writeable float64 array"
DOUBLE = "a float64 2-D array"
DOUBLE_MAPS = "a list of float64 2-D arrays or a float64 3-D stack (n, H, W)"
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


def modules_of(rows):
    """The functions as (name, module, parameters (name, kind), results), from
    the rows python/module_tables.py makes of the modules' tables."""
    kinds = {"NUMBER": NUMBER, "SINGLE": SINGLE, "SINGLE_VECTOR": SINGLE_VECTOR,
             "INT32_VECTOR": INT32_VECTOR, "DOUBLE_OUT": DOUBLE_OUT, "DOUBLE": DOUBLE,
             "DOUBLE_MAPS": DOUBLE_MAPS, "SINGLE_MAPS": SINGLE_MAPS,
             "INT32_MAPS": INT32_MAPS, "INT32_VECTORS": INT32_VECTORS, "RECORDS": RECORDS}
    return [(function, module, [(name, kinds[kind]) for name, kind in parameters], results)
            for function, module, parameters, results, _ in rows]


if __package__:
    from ._tables import MODULES as _ROWS  # written when the package is built
else:  # read alone by the build (make_stubs.py), which reads the tables itself
    _ROWS = []
_MODULES = modules_of(_ROWS)

_DTYPES = {SINGLE: np.float32, SINGLE_VECTOR: np.float32, INT32_VECTOR: np.int32,
           DOUBLE_OUT: np.float64, DOUBLE: np.float64, DOUBLE_MAPS: np.float64,
           SINGLE_MAPS: np.float32, INT32_MAPS: np.int32,
           INT32_VECTORS: np.int32, RECORDS: np.float32}


# The host help's words in Python's terms, for the docstrings.
_CAMEL = re.compile(r"\b([a-z][a-z0-9]+)((?:[A-Z][a-z0-9]*)+)\b")
# Cells of a grid (MAX1 cells, cells of a resolution) keep their name.
_GRID_CELLS = r"(?<!MAX1 )(?<!SUM1 )(?<!SUM2 )(?<!0-based )"
_TERMS = [
    (re.compile(r"\b(?:new )?[\w()]+ x [\w()]+ cell(?: array)?\b"), "list"),
    (re.compile(r"\bcell arrays?\b|^cell\b|\bcell(?= of)"), "list"),
    (re.compile(_GRID_CELLS + r"(?<!in )\bcells\b"), "items"),
    (re.compile(_GRID_CELLS + r"\bcell\b"), "item"),
    (re.compile(r"\bstructs\b"), "dicts"),
    (re.compile(r"\bstruct\b"), "dict"),
    (re.compile(r"\bsingle\b"), "float32"),
    (re.compile(r"\bdouble\b"), "float64"),
]


def python_terms(text, functions):
    """Host help text with snake_case names, lists for cells, dicts for
    structs, NumPy dtypes and the Python functions for the modules. The
    fields of a TemplateRecord keep their names: they are the dict's keys."""
    text = _CAMEL.sub(lambda m: m.group(0) if m.group(0) in _RECORD_FIELDS else m.group(1)
                      + re.sub(r"([A-Z])", lambda c: "_" + c.group(1).lower(), m.group(2)), text)
    for pattern, words in _TERMS:
        text = pattern.sub(words, text)
    return re.sub(r"\bvx_[A-Z]\w+", lambda m: "vx." + functions.get(m.group(0), m.group(0)), text)


def described(help_text, sections=("Arguments", "Result", "Results")):
    """{name: description} of the entries under the help's Arguments and
    Results headings: '    name   text' lines, continued by deeper ones."""
    entries, name, inside, heading = {}, None, False, False
    for line in help_text.splitlines():
        indent = len(line) - len(line.lstrip())
        if not line.strip():
            inside = heading = False  # a blank line ends a section
        elif indent <= 2:
            if not (inside and heading):  # else the heading goes on
                inside = heading = line.split()[0].rstrip(":") in sections
                name = None
        elif inside:
            heading = False
            entry = re.match(r"    (\w+)\s{2,}(\S.*)", line)
            if entry and indent == 4:
                name = entry.group(1)
                entries[name] = entry.group(2).strip()
            elif name is not None:
                entries[name] += " " + line.strip()
    return entries


def _parameter_type(kind, written):
    dtype = np.dtype(_DTYPES[kind]).name if kind in _DTYPES else None
    forms = {
        NUMBER: "int or float",
        SINGLE: "numpy.ndarray of float32, 2-D",
        DOUBLE_OUT: "numpy.ndarray of float64",
        DOUBLE: "numpy.ndarray of float64, 2-D",
        DOUBLE_MAPS: "list (or vx.Cell) of 2-D float64 numpy.ndarray, or a 3-D float64 stack (n, H, W)",
        SINGLE_MAPS: "list (or vx.Cell) of 2-D float32 numpy.ndarray, or a 3-D float32 stack (n, H, W)",
        INT32_MAPS: "list (or vx.Cell) of 2-D int32 numpy.ndarray, or a 3-D int32 stack (n, H, W)",
        INT32_VECTORS: "list of int32 vectors (1-D or n x 1 numpy.ndarray, or sequences of numbers)",
        RECORDS: "list of dict (keys " + ", ".join(_RECORD_FIELDS) + ": float32 vectors)",
    }
    if kind in (SINGLE_VECTOR, INT32_VECTOR):
        text = f"numpy.ndarray of {dtype}, 1-D or n x 1"
        return text + ", written in place" if written else text + "; or a sequence of numbers"
    text = forms[kind]
    return text + ", written in place" if written else text


def result_form(name, description):
    """What a result is: 'table' (detections), 'vector', 'cell', or the
    dtype of an array, read from its host description in Python's terms."""
    if name == "detections":
        return "table"
    if name in _VECTOR_RESULTS:
        return "vector"
    if description.startswith("list"):
        return "cell"
    dtype = re.match(r"(float32|int32)\b", description)
    return dtype.group(1) if dtype else "array"


def _result_type(module, name, description):
    form = result_form(name, description)
    if form == "table":
        fields = ", ".join(field for field, _ in _DETECTION_FIELDS[module])
        return f"numpy.ndarray, structured ({fields}), one row per detection"
    return {"vector": "numpy.ndarray of float32, 1-D", "cell": "vx.Cell of numpy.ndarray",
            "array": "numpy.ndarray"}.get(form, f"numpy.ndarray of {form}")


def host_descriptions(help_text, functions):
    """The help's Arguments and Results entries by snake_case name, in Python's terms."""
    return {python_terms(k, {}): python_terms(v, functions) for k, v in described(help_text).items()}


def docstring(function, module, parameters, results, result_name, written, help_text, functions):
    """The function's docstring: a summary, numpydoc Parameters, Returns and
    Raises in Python's terms, then the module's host help as it stands."""
    first = help_text.splitlines()[0] if help_text else ""
    summary = python_terms(first.split("  ", 1)[-1].strip(), functions) or f"Calls {module}."
    host = host_descriptions(help_text, functions)
    lines = [summary, "",
             f"Calls {module} with its arguments in the same order; keyword arguments work, and "
             "every argument is checked before any work.", "", "Parameters", "----------"]
    for position, (name, kind) in enumerate(parameters):
        lines += [f"{name} : {_parameter_type(kind, position in written)}",
                  "    " + host.get(name, kind)]
    lines += ["edition : {'edition64', 'edition32'}, optional",
              "    the plug-ins' edition (default 'edition64')", "", "Returns", "-------"]
    if not results:
        lines += ["None", "    The module writes its results into the arrays passed in."]
    else:
        if len(results) > 1:
            lines += [f"{result_name}", f"    A named tuple of {', '.join(results)}:"]
        for name in results:
            text = host.get(name, "")
            if name == "detections":  # the host's columns are the table's rows
                text = "one row per detection:" + text.split(":", 1)[-1]
            lines += [f"{name} : {_result_type(module, name, text)}", "    " + (text or name)]
    lines += ["", "Raises", "------", "vx.Error",
              "    The module's own errors (the identifier in .identifier); nothing is changed.",
              "TypeError or ValueError",
              "    An argument of the wrong kind or dtype, before any work.", ""]
    if help_text:
        lines += ["Notes", "-----", f"The host help of {module}, in the host's terms:", ""]
        lines += ["    " + line if line else "" for line in help_text.splitlines()]
    return "\n".join(lines)
