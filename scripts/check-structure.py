#!/usr/bin/env python3
"""Checks the shape of the source tree and prints its include graph by folder.

Fails (exit 1) on an include that runs from a lower folder up to a higher one, on a circle
of units (a header with its source file) anywhere, and on a source file of 500 lines or
more (tests and stand-ins included). Folders, bottom up: support (with the resource ids); shell and install side by side;
setup; then the programs on top (tools, uninst).
"""
import collections
import os
import re
import sys

LEVELS = {
    "resources": 0,
    "support": 0,
    "shell": 1,
    "install": 1,
    "setup": 2,
    "uninst": 3,
    "tools": 3,
}
SOURCE_LINE_LIMIT = 500
# The line limit holds for the tests, the stand-ins and the tools as well.
LINE_LIMIT_FOLDERS = list(LEVELS) + ["tests", "standins"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    return os.path.splitext(path)[0]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    files = []
    for folder in LEVELS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(base, name), root))
    known = set(files)
    problems = []
    by_folder = collections.Counter()
    edges = collections.defaultdict(set)

    for path in sorted(files):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        folder = path.split(os.sep)[0]
        for target in INCLUDE.findall(text):
            if target not in known:
                continue  # a header beside a tool, or a system header written with quotes
            target_folder = target.split("/")[0]
            by_folder[(folder, target_folder)] += 1
            if LEVELS[target_folder] > LEVELS[folder]:
                problems.append(f"{path}: includes {target}, a folder above it")
            if unit_of(target) != unit_of(path):
                edges[unit_of(path)].add(unit_of(target))

    for folder in LINE_LIMIT_FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    count = f.read().count("\n")
                if count >= SOURCE_LINE_LIMIT:
                    problems.append(f"{os.path.relpath(path, root)}: {count} lines "
                                    f"(limit {SOURCE_LINE_LIMIT})")

    # Circles of units: depth-first search with colours.
    state = {}
    stack = []

    def visit(unit):
        state[unit] = 1
        stack.append(unit)
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == 1:
                circle = stack[stack.index(nxt):] + [nxt]
                problems.append("circle of units: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[unit] = 2

    for unit in sorted(edges):
        if unit not in state:
            visit(unit)

    print("includes by folder (from -> to: count)")
    for (source, target), count in sorted(by_folder.items()):
        if source != target:
            print(f"  {source} -> {target}: {count}")
    for problem in problems:
        print("FAIL " + problem)
    print(f"structure: {len(files)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
