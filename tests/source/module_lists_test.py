#!/usr/bin/env python3
"""The README's table of modules, the one list of the modules written by
hand, names each module folder the build found (passed as arguments after
the source root) once. A module missing from it, or a name left behind
there, fails with the place named."""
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


# The README's table of modules: rows "| `vx_X` | ... |".
readme = (root / "README.md").read_text()
check("README.md's table of modules", re.findall(r"^\| `(vx_\w+)` \|", readme, re.M))

for failure in failures:
    print(failure)
print(f"{len(modules)} modules, {len(failures)} disagreements")
sys.exit(1 if failures else 0)
