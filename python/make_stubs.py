"""Writes the package's type stubs (vx/__init__.pyi) at build time.

The parameters and their kinds come from the modules' tables (read by
module_tables.py, given their Python kinds by vx/_table.py), the result types
from each module's host help (as the docstrings take them), so the stubs say
what the functions check and return without a second list of the arguments.

    make_stubs.py <source root> <output .pyi> <module> ...
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_help import help_of  # noqa: E402
from module_tables import python_rows  # noqa: E402

spec = importlib.util.spec_from_file_location("vx_table", os.path.join(HERE, "vx", "_table.py"))
table = importlib.util.module_from_spec(spec)
spec.loader.exec_module(table)

PARAMETER_TYPES = {
    table.NUMBER: "Number",
    table.SINGLE: "NDArray[np.float32]",
    table.SINGLE_VECTOR: "Vector[np.float32]",
    table.INT32_VECTOR: "Vector[np.int32]",
    table.DOUBLE_OUT: "NDArray[np.float64]",
    table.DOUBLE: "NDArray[np.float64]",
    table.DOUBLE_MAPS: "Maps[np.float64]",
    table.SINGLE_MAPS: "Maps[np.float32]",
    table.INT32_MAPS: "Maps[np.int32]",
    table.INT32_VECTORS: "Sequence[Optional[Vector[np.int32]]]",
    table.RECORDS: "Sequence[Optional[Mapping[str, Any]]]",
}
RESULT_TYPES = {"table": "NDArray[np.void]", "vector": "NDArray[np.float32]", "cell": "Cell",
                "float32": "NDArray[np.float32]", "int32": "NDArray[np.int32]", "array": "NDArray[Any]"}

HEAD = '''# Written by python/make_stubs.py when the package is built.
from typing import Any, Mapping, NamedTuple, Optional, Sequence, TypeVar, Union

import numpy as np
from numpy.typing import NDArray

from ._call import EDITIONS as EDITIONS, Cell as Cell, Error as Error, call as call

__version__: str

_D = TypeVar("_D", bound=np.generic)
# A number: a Python int or float, or a NumPy scalar or one-element array.
Number = Union[int, float, np.number[Any], NDArray[Any]]
# A vector: a 1-D or n x 1 array, or (when the module only reads it) a
# sequence of numbers that the dtype holds exactly.
Vector = Union[NDArray[_D], Sequence[float]]
# Maps of one dtype: a list (or vx.Cell) of 2-D arrays, None for an empty
# item, or a 3-D stack (n, H, W).
Maps = Union[Sequence[Optional[NDArray[_D]]], NDArray[_D]]
'''


def main(root, output, modules):
    functions_of = table.modules_of(python_rows(root, modules))
    functions = {module: name for name, module, _, _ in functions_of}
    lines = [HEAD]
    for name, module, parameters, results in functions_of:
        folder = os.path.join(root, module)
        described = table.host_descriptions(help_of(folder), functions)
        returned = "None"
        if results:
            returned = "".join(part.title() for part in name.split("_")) + "Result"
            lines.append(f"\nclass {returned}(NamedTuple):")
            for result in results:
                form = table.result_form(result, described.get(result, ""))
                lines.append(f"    {result}: {RESULT_TYPES[form]}")
        arguments = ", ".join(f"{p}: {PARAMETER_TYPES[kind]}" for p, kind in parameters)
        lines.append(f"\ndef {name}({arguments}, *, edition: Optional[str] = None) -> {returned}: ...")
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
