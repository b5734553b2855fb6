"""The modules' tables (vx_X/arguments.hpp), read for the Python package and
the source tests, and written as the package's _tables.py at build time.

    module_tables.py <source root> <output .py> <module> ...

writes, for the modules named (the build's module list), in the order of
their places: the Python function's name, the module, its parameters (name
and kind), its results, and the 0-based positions of the arguments it
writes into.
"""
import ast
import os
import re
import sys

# How the Python layer takes an argument of each way of reading: the names of
# the kinds in vx/_table.py.
PYTHON_KINDS = {"kReal": "NUMBER", "kRounded": "NUMBER", "kTruncated": "NUMBER", "kSingle": "NUMBER",
                "kSingleTruncated": "NUMBER", "kDoubleArray": "DOUBLE_OUT", "kSingleArray": "SINGLE",
                "kSingleVector": "SINGLE_VECTOR", "kInt32Vector": "INT32_VECTOR",
                "kSingleMaps": "SINGLE_MAPS", "kDoubleMaps": "DOUBLE_MAPS", "kInt32Maps": "INT32_MAPS",
                "kInt32Vectors": "INT32_VECTORS", "kRecords": "RECORDS"}

_LITERAL = r'"(?:[^"\\]|\\.)*"'
_ARGUMENT = re.compile(r'inline constexpr Argument (k\w+)\{(\d+), "(\w+)", Read::(\w+), Access::(\w+),'
                       r'((?:\s*' + _LITERAL + r')+)\};')


class TableError(ValueError):
    pass


def read_table(root, module):
    """The module's table: arguments (dicts), results, road and place."""
    path = os.path.join(root, module, "arguments.hpp")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    arguments = []
    for constant, position, name, read, access, literals in _ARGUMENT.findall(text):
        arguments.append({"constant": constant, "position": int(position), "name": name, "read": read,
                          "written": access == "kWritten",
                          "help": "".join(ast.literal_eval(s) for s in re.findall(_LITERAL, literals))})
    listed = re.search(r"kArguments\[\] = \{([^}]*)\}", text)
    if not arguments or not listed:
        raise TableError(f"{path}: no arguments")
    if listed.group(1).replace(",", " ").split() != [a["constant"] for a in arguments]:
        raise TableError(f"{path}: kArguments does not list the arguments in their order")
    if [a["position"] for a in arguments] != list(range(1, len(arguments) + 1)):
        raise TableError(f"{path}: the positions are not 1, 2, ...")
    results = re.search(r"kResults\{([^}]*)\}", text)
    road = re.search(r'kRoad = "([^"]+)";', text)
    place = re.search(r"kPlace = (\d+);", text)
    if not (results and road and place):
        raise TableError(f"{path}: kResults, kRoad or kPlace is missing")
    return {"module": module, "arguments": arguments,
            "results": [ast.literal_eval(s) for s in re.findall(_LITERAL, results.group(1))],
            "road": road.group(1), "place": int(place.group(1))}


def snake(name):
    """numOrient -> num_orient, logZTable -> log_z_table."""
    return re.sub(r"([A-Z])", r"_\1", name).lower()


def python_row(table):
    function = snake(table["module"][len("vx_"):])[1:]  # vx_PeakPool -> peak_pool
    # A double array that is only read is a plain float64 array in Python.
    parameters = [(snake(a["name"]), "DOUBLE" if a["read"] == "kDoubleArray" and not a["written"]
                   else PYTHON_KINDS[a["read"]]) for a in table["arguments"]]
    results = tuple(snake(r) for r in table["results"])
    written = tuple(a["position"] - 1 for a in table["arguments"] if a["written"])
    return function, table["module"], parameters, results, written


def python_rows(root, modules):
    """python_row() of every module named, in the order of their places."""
    tables = sorted((read_table(root, m) for m in modules), key=lambda t: (t["place"], t["module"]))
    return [python_row(t) for t in tables]


def main(root, output, modules):
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write("# Written by python/module_tables.py from the modules' arguments.hpp when the\n"
                "# package is built: function, module, parameters (name, kind), results, the\n"
                "# 0-based positions of the arguments the module writes into.\n")
        f.write("MODULES = [\n")
        for row in python_rows(root, modules):
            f.write(f"    {row!r},\n")
        f.write("]\n")
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
