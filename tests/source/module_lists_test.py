#!/usr/bin/env python3
"""The places outside a module's folder that name every module agree with
the module folders the build found (passed as arguments after the source
root): the folder help's Contents.m, the Python layer's table and the
README's table of modules. A module missing from
one of them, or a name left behind there, fails with the place named."""
import ast
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
modules = sorted(sys.argv[2:])
failures = []


def check(place, found):
    found = sorted(found)
    missing = sorted(set(modules) - set(found))
    extra = sorted(set(found) - set(modules))
    doubled = sorted({m for m in found if found.count(m) > 1})
    for what, names in (("misses", missing), ("names no module folder", extra),
                        ("names twice", doubled)):
        if names:
            failures.append(f"{place} {what}: {', '.join(names)}")


# Contents.m: one line per module, "%   vx_X<padding> - <what it does>".
contents = (root / "host/help/Contents.m.in").read_text()
listed = re.findall(r"^%   (vx_\w+)\s+- ", contents, re.M)
check("host/help/Contents.m.in", [m for m in listed if m != "vx_version"])

# The Python layer: the module of every entry of _MODULES.
tree = ast.parse((root / "python/vx/_table.py").read_text())
table = next(node.value for node in tree.body if isinstance(node, ast.Assign)
             and any(getattr(t, "id", None) == "_MODULES" for t in node.targets))
check("python/vx/_table.py", [entry.elts[1].value for entry in table.elts])

# The README's table of modules: rows "| `vx_X` | ... |".
readme = (root / "README.md").read_text()
check("README.md's table of modules", re.findall(r"^\| `(vx_\w+)` \|", readme, re.M))

for failure in failures:
    print(failure)
print(f"{len(modules)} modules, {len(failures)} disagreements")
sys.exit(1 if failures else 0)
