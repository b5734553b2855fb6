#!/usr/bin/env python3
"""Each module's table (vx_X/arguments.hpp) against its help, which restates
it for the host's users: the call shape names the table's results and
arguments in order, and the Arguments section lists the arguments in order,
each with the table's help line. Arguments: the source root, then the module
names the build found."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
sys.path.insert(0, str(root / "python"))
from module_tables import TableError, read_table  # noqa: E402

modules = sorted(sys.argv[2:])
failures = []


def help_of(module):
    """The call shape's results and arguments, and the Arguments section's entries."""
    lines = (root / module / f"{module}.m").read_text().splitlines()
    shape_text = " ".join(l.lstrip("%").strip() for l in lines[2:12] if l.startswith("%"))
    shape = re.search(r"(?:\[([^\]]*)\]\s*=\s*|(\w+)\s*=\s*)?" + re.escape(module) + r"\(([^)]*)\)",
                      shape_text.replace("...", " "))
    if not shape:
        return None, None, []
    names = lambda text: [w.strip() for w in text.split(",")] if text else []
    results = names(shape.group(1) or shape.group(2))
    arguments = names(shape.group(3))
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
    return results, arguments, entries


for module in modules:
    try:
        table = read_table(root, module)
    except (OSError, TableError) as error:
        failures.append(str(error))
        continue
    names = [a["name"] for a in table["arguments"]]
    results, shape_names, entries = help_of(module)
    if shape_names != names:
        failures.append(f"{module}.m's call shape names the arguments {shape_names}, the table {names}")
    if results != table["results"]:
        failures.append(f"{module}.m's call shape names the results {results}, the table {table['results']}")
    if [e[0] for e in entries] != names:
        failures.append(f"{module}.m's argument list names {[e[0] for e in entries]}, the table {names}")
    for (name, text), argument in zip(entries, table["arguments"]):
        if name == argument["name"] and text != argument["help"]:
            failures.append(f"{module}.m's line for {name} differs from the table's:\n  {text}\n"
                            f"  {argument['help']}")

for failure in failures:
    print(failure)
print(f"{len(modules)} modules, {len(failures)} disagreements")
sys.exit(1 if failures else 0)
