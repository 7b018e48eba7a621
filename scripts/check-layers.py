#!/usr/bin/env python3
"""Checks that every folder of src/ includes only the folders it depends on.

Reads every #include of every source file under src/ and fails, naming each
offending file and line, when a folder includes the headers of a folder that
is not among its declared dependencies in LAYERS below. The build enforces
the same layers (each library sees only the headers of what it links); this
check runs before any build and names every offence at once.

    scripts/check-layers.py [--src DIR] [--cmake-deps FILE]

--cmake-deps compares LAYERS with what CMake declares: the file is
build/<preset>/layer_deps.txt, written at configure time from the DEPS of
every target under src/. The two must agree.
"""

import argparse
import os
import posixpath
import re
import sys

# What each folder of src/ may include besides itself, bottom layer first.
# This table and the DEPS of the folder's CMake targets say the same thing:
# a folder that starts to include another needs both changed.
LAYERS = {
    "utils": [],
    "model": ["utils"],
    "document": ["model", "utils"],
    "engine": ["document", "model", "utils"],
    "rules": ["engine", "document", "model", "utils"],
    "keytools": ["utils"],
    "vbscript": ["utils"],
    "audit": ["model", "utils"],
    "comms": ["audit", "document", "engine", "model", "rules", "utils"],
    "host_simulator": ["comms", "utils"],
    "logon_server": ["comms", "utils"],
    "broadcast_hub": ["utils"],
    "raw_viewer": ["utils"],
    "scripting": ["comms", "vbscript", "keytools", "rules", "engine", "document", "model", "utils"],
    "load_generator": ["comms", "scripting", "vbscript", "rules", "engine", "document", "model", "utils"],
    "cli": ["comms", "document", "engine", "keytools", "model", "rules", "scripting", "utils", "vbscript"],
    "workbench": ["comms", "rules", "engine", "document", "model", "keytools", "raw_viewer", "scripting", "utils",
                  "vbscript"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inc", ".cpp", ".cc", ".cxx", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def table_problems(layers):
    """Unknown names and cycles in the table itself."""
    problems = []
    for folder, deps in layers.items():
        for dep in deps:
            if dep not in layers:
                problems.append(f"layer table: {folder} depends on unknown folder {dep}")
            if dep == folder:
                problems.append(f"layer table: {folder} lists itself")
    # Depth-first search for a cycle; reports the first one found.
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for dep in layers.get(folder, []):
            if dep not in layers or dep == folder:
                continue
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                problems.append("layer table: cycle " + " -> ".join(cycle))
                return True
            if dep not in state and visit(dep, path + [dep]):
                return True
        state[folder] = "done"
        return False

    for folder in layers:
        if folder not in state and visit(folder, [folder]):
            break
    return problems


def below(layers, folder):
    """Every folder that folder depends on, directly or through others."""
    seen = set()
    todo = list(layers.get(folder, []))
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(layers.get(dep, []))
    return seen


def included_folder(src, path, form, name, folders):
    """The folder of src/ that an include reaches, or None when it reaches
    none (a system or third-party header, or a file outside src/)."""
    if form == '"':
        # The compiler first looks next to the including file, so a path
        # such as "../engine/x.h" reaches another folder without any
        # include directory; resolve it the same way.
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if os.path.isfile(beside):
            rel = os.path.relpath(beside, src)
            if rel.startswith(".."):
                return None
            parts = rel.split(os.sep)
            return parts[0] if len(parts) > 1 else None
    # "engine/../rules/x.h" through the engine's include root is rules.
    parts = posixpath.normpath(name).split("/")
    if len(parts) > 1 and parts[0] in folders:
        return parts[0]
    return None


def check_tree(src, layers):
    """Returns (violations, unknown folders, folders' used dependencies)."""
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    known = set(folders) | set(layers)
    violations = []
    unknown = [f for f in folders if f not in layers]
    used = {f: set() for f in folders}
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(src, folder)):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, filename)
                with open(path, encoding="latin-1") as f:
                    lines = f.readlines()
                for number, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = included_folder(src, path, m.group(1), m.group(2), known)
                    if target is None or target == folder:
                        continue
                    used[folder].add(target)
                    if folder in layers and target not in layers[folder]:
                        violations.append((os.path.relpath(path, os.path.dirname(src)), number,
                                           folder, m.group(2), target))
    return violations, unknown, used


def read_cmake_deps(path):
    deps = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            folder, _, rest = line.partition(":")
            deps[folder.strip()] = sorted(rest.split())
    return deps


def cmake_problems(layers, cmake_deps):
    problems = []
    for folder in sorted(cmake_deps):
        if folder not in layers:
            problems.append(f"{folder}: has CMake targets but no line in the layer table")
            continue
        table = sorted(layers[folder])
        if cmake_deps[folder] != table:
            problems.append(f"{folder}: the layer table says [{' '.join(table)}], "
                            f"CMake DEPS say [{' '.join(cmake_deps[folder])}]")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(here, "..", "src"),
                        help="the source tree to check (default: the repository's src/)")
    parser.add_argument("--cmake-deps", metavar="FILE",
                        help="layer_deps.txt of a configured build, to compare with the table")
    args = parser.parse_args(argv)
    src = os.path.normpath(os.path.abspath(args.src))
    if not os.path.isdir(src):
        print(f"check-layers: no such directory: {src}", file=sys.stderr)
        return 2

    failed = False
    for problem in table_problems(LAYERS):
        print(problem)
        failed = True

    violations, unknown, used = check_tree(src, LAYERS)
    for folder in unknown:
        print(f"src/{folder}: folder not in the layer table of scripts/check-layers.py")
        failed = True
    for path, number, folder, name, target in violations:
        allowed = ", ".join(LAYERS[folder]) or "nothing"
        if target in below(LAYERS, folder):
            why = (f"{target} is below {folder} but not declared: add it to {folder}'s line in "
                   f"LAYERS and to the DEPS of its library")
        else:
            why = f"{target} is not below {folder}"
        print(f'{path}:{number}: {folder} includes "{name}"; {why} ({folder} may use: {allowed})')
        failed = True

    if args.cmake_deps:
        for problem in cmake_problems(LAYERS, read_cmake_deps(args.cmake_deps)):
            print(f"{args.cmake_deps}: {problem}")
            failed = True

    for folder in sorted(used):
        unused = sorted(set(LAYERS.get(folder, [])) - used[folder])
        if unused:
            print(f"note: {folder} declares {', '.join(unused)} but includes none of its headers",
                  file=sys.stderr)

    if failed:
        print(f"check-layers: FAILED ({len(violations)} include(s) across layers)")
        return 1
    print(f"check-layers: OK ({len(used)} folders)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
