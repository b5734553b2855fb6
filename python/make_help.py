"""Writes the help texts of the Python functions, one per module, at build time.

A module's text is its host help file (vx_X/vx_X.m: the comment block at its
top) when the module folder has one, else the header comment of its entry
(vx_X/entry.cpp: the comment lines before the first #include).

    make_help.py <source root> <output .py>
"""
import glob
import os
import sys


def comment_block(path, marker, stop):
    lines = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            if stop(stripped):
                break
            if stripped.startswith(marker):
                text = stripped[len(marker):]
                lines.append(text[1:] if text.startswith(" ") else text)
            elif lines and not stripped:
                lines.append("")
            elif lines:
                break
    while lines and not lines[-1]:
        lines.pop()
    return "\n".join(lines)


def help_of(folder):
    name = os.path.basename(folder)
    help_file = os.path.join(folder, name + ".m")
    if os.path.isfile(help_file):
        # The help block ends at the first line that is not a comment: code,
        # or the blank line before the file's %!test blocks.
        text = comment_block(help_file, "%", lambda s: not s.startswith("%") or s.startswith("%!"))
        if text:
            return text
    return comment_block(os.path.join(folder, "entry.cpp"), "//", lambda s: s.startswith("#"))


def main(root, output):
    texts = {}
    for folder in sorted(glob.glob(os.path.join(root, "vx_*"))):
        if os.path.isfile(os.path.join(folder, "entry.cpp")):
            texts[os.path.basename(folder)] = help_of(folder)
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write("# Written by python/make_help.py when the package is built.\n")
        f.write("HELP = {\n")
        for name, text in texts.items():
            f.write(f"    {name!r}: {text!r},\n")
        f.write("}\n")
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
