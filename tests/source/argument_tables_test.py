#!/usr/bin/env python3
"""Each module's argument table (vx_X/arguments.hpp) against the places that
restate it: the help's call shape and argument list (names in order, each
argument's text equal to the table's help line), the Python layer's
parameters (names and kinds) and the arrays vx.call treats as written in
place. Arguments: the source root, then the module names the build found."""
import ast
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
modules = sorted(sys.argv[2:])
failures = []

# How the Python layer takes an argument of each way of reading.
PYTHON_KIND = {"kReal": "NUMBER", "kRounded": "NUMBER", "kTruncated": "NUMBER", "kSingle": "NUMBER",
               "kSingleTruncated": "NUMBER", "kDoubleArray": "DOUBLE_OUT", "kSingleArray": "SINGLE",
               "kSingleVector": "SINGLE_VECTOR", "kInt32Vector": "INT32_VECTOR",
               "kSingleMaps": "SINGLE_MAPS", "kInt32Maps": "INT32_MAPS",
               "kInt32Vectors": "INT32_VECTORS", "kRecords": "RECORDS"}

ARGUMENT = re.compile(r'inline constexpr Argument (k\w+)\{(\d+), "(\w+)", Read::(\w+), Access::(\w+),'
                      r'((?:\s*"(?:[^"\\]|\\.)*")+)\};')


def table_of(module):
    text = (root / module / "arguments.hpp").read_text()
    rows = []
    for constant, position, name, read, access, help_literals in ARGUMENT.findall(text):
        help_line = "".join(ast.literal_eval(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', help_literals))
        rows.append({"constant": constant, "position": int(position), "name": name, "read": read,
                     "written": access == "kWritten", "help": help_line})
    listed = re.search(r"kArguments\[\] = \{([^}]*)\}", text).group(1).replace(",", " ").split()
    if listed != [r["constant"] for r in rows]:
        failures.append(f"{module}/arguments.hpp: kArguments lists {listed}")
    if [r["position"] for r in rows] != list(range(1, len(rows) + 1)):
        failures.append(f"{module}/arguments.hpp: positions are not 1, 2, ...")
    return rows


def help_arguments(module):
    """The call shape's argument names and the Arguments section's entries."""
    lines = (root / module / f"{module}.m").read_text().splitlines()
    shape_text = " ".join(l.lstrip("%").strip() for l in lines[2:12] if l.startswith("%"))
    shape = re.search(re.escape(module) + r"\(([^)]*)\)", shape_text.replace("...", " "))
    shape_names = [w.strip() for w in shape.group(1).split(",")] if shape else []
    start = next(i for i, l in enumerate(lines) if l.startswith("%   Arguments"))
    entries = []
    for line in lines[start + 1:]:
        if not line.startswith("%    "):
            if entries:
                break
            continue  # the heading's own continuation
        m = re.match(r"^%     (\w+)\s+(.*)$", line)
        if m and not line.startswith("%      "):
            entries.append([m.group(1), m.group(2)])
        elif entries:
            entries[-1][1] += " " + line.lstrip("%").strip()
    return shape_names, entries


def snake(name):
    return re.sub(r"([A-Z])", r"_\1", name).lower()


tree = ast.parse((root / "python/vx/_table.py").read_text())
python_table = next(node.value for node in tree.body if isinstance(node, ast.Assign)
                    and any(getattr(t, "id", None) == "_MODULES" for t in node.targets))
python_parameters = {entry.elts[1].value: [(p.elts[0].value, p.elts[1].id) for p in entry.elts[2].elts]
                     for entry in python_table.elts}
call_source = (root / "python/vx/_call.py").read_text()
in_place = ast.literal_eval(re.search(r"^IN_PLACE = (\{.*?^\})", call_source, re.M | re.S).group(1))

for module in modules:
    rows = table_of(module)
    names = [r["name"] for r in rows]
    if not rows:
        failures.append(f"{module}/arguments.hpp states no argument")
        continue
    shape_names, entries = help_arguments(module)
    if shape_names != names:
        failures.append(f"{module}.m's call shape names {shape_names}, the table {names}")
    if [e[0] for e in entries] != names:
        failures.append(f"{module}.m's argument list names {[e[0] for e in entries]}, the table {names}")
    for (name, text), row in zip(entries, rows):
        if name == row["name"] and text != row["help"]:
            failures.append(f"{module}.m's line for {name} differs from the table's:\n  {text}\n  {row['help']}")
    expected = [(snake(r["name"]), PYTHON_KIND[r["read"]]) for r in rows]
    if python_parameters.get(module) != expected:
        failures.append(f"python/vx/_table.py: {module} takes {python_parameters.get(module)}, "
                        f"the table says {expected}")
    written = tuple(r["position"] - 1 for r in rows if r["written"])
    if tuple(in_place.get(module, ())) != written:
        failures.append(f"python/vx/_call.py: IN_PLACE of {module} is {in_place.get(module, ())}, "
                        f"the table writes {written}")

for failure in failures:
    print(failure)
print(f"{len(modules)} modules, {len(failures)} disagreements")
sys.exit(1 if failures else 0)
