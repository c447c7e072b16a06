#!/usr/bin/env python3
"""Compares the options a program's --help lists with the table docs/companions.md gives it.

usage: help_options.py COMPANIONS_MD NAME PROGRAM

The table follows the line "<!-- options: NAME -->"; the options of a row are the long options
("--word") of its first cell. Every long option the help text names must be in the table, and
every option of the table in the help text.
"""
import re
import subprocess
import sys

LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def documented_options(markdown, name):
    lines = markdown.splitlines()
    marker = f"<!-- options: {name} -->"
    starts = [i for i, line in enumerate(lines) if line.strip() == marker]
    if len(starts) != 1:
        raise SystemExit(f"{name}: {len(starts)} option tables in the documentation, not one")
    rows = []
    for line in lines[starts[0] + 1:]:
        if not line.startswith("|"):
            break
        rows.append(line)
    # A header row and its separator, then at least one option row.
    if len(rows) < 3 or not re.fullmatch(r"\|[-| :]+\|", rows[1].strip()):
        raise SystemExit(f"{name}: the line after {marker} starts no table with a header")
    options = set()
    for row in rows[2:]:
        first_cell = row.strip().strip("|").split("|")[0]
        options.update(LONG_OPTION.findall(first_cell))
    return options


def listed_options(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise SystemExit(f"{program} --help exited with {run.returncode}: {run.stderr}")
    return set(LONG_OPTION.findall(run.stdout))


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    markdown_file, name, program = sys.argv[1:]
    with open(markdown_file, encoding="utf-8") as f:
        documented = documented_options(f.read(), name)
    listed = listed_options(program)
    if not listed:
        raise SystemExit(f"{program} --help names no option")
    faults = []
    for option in sorted(listed - documented):
        faults.append(f"{name}: {option} is listed by --help but not documented")
    for option in sorted(documented - listed):
        faults.append(f"{name}: {option} is documented but not listed by --help")
    if faults:
        raise SystemExit("\n".join(faults))
    print(f"{name}: {len(listed)} options agree: {' '.join(sorted(listed))}")


if __name__ == "__main__":
    main()
