#!/usr/bin/env python3
"""Fails when a source includes a header of a folder its floor may not reach, or the folders include in a circle.

usage: folder_layers.py SOURCE_ROOT [LAYER_LIST] [--graph]
The list (tools/folder-layers.txt by default) has one line a folder of SOURCE_ROOT: "FOLDER: FOLDER...", the
folders it may include besides itself. A folder is a top folder of SOURCE_ROOT, or a deeper one the list names,
which then stands apart from the folder above it; a source belongs to the deepest listed folder that holds it.
Every include in quotes that names a path under SOURCE_ROOT is checked. A folder the list does not name, a list
whose permissions go round in a circle, and a circle among the includes themselves are reported as well.
With --graph the folder include graph is printed (every edge, with the number of includes behind it).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


def read_layers(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, rest = line.partition(":")
            folder = folder.strip().strip("/")
            if not sep or not folder or folder in allowed:
                raise ValueError(f"{path}:{number}: expected one 'FOLDER: FOLDER...' line per folder")
            allowed[folder] = set(rest.split())
    return allowed


def unit_of(rel_dir, folders):
    """The deepest listed folder holding rel_dir, else its top folder."""
    parts = rel_dir.split("/") if rel_dir else []
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in folders:
            return candidate
    return parts[0] if parts else ""


def find_cycles(graph):
    """Each strongly connected group of more than one folder (Tarjan), as a sorted list."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(groups)


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    show_graph = "--graph" in argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    root = args[0]
    list_path = args[1] if len(args) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                            "folder-layers.txt")
    try:
        allowed = read_layers(list_path)
    except (OSError, ValueError) as e:
        print(f"folder layers: {e}", file=sys.stderr)
        return 2
    if not os.path.isdir(root) or not allowed:
        print(f"folder layers: no sources at {root} or no folders in {list_path}", file=sys.stderr)
        return 2
    tops = {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))}
    problems = []
    for folder in sorted(allowed):
        for other in sorted(allowed[folder] - set(allowed)):
            problems.append(f"{list_path}: {folder} may include {other}, which the list does not name")
    for group in find_cycles(allowed):
        problems.append(f"{list_path}: the permissions go round in a circle: {', '.join(group)}")

    edges = {}  # (from, to) -> number of includes
    offences = []
    checked = 0
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        rel_dir = os.path.relpath(folder, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES) or not rel_dir:
                continue
            path = os.path.join(folder, name)
            rel = f"{rel_dir}/{name}"
            source_unit = unit_of(rel_dir, allowed)
            checked += 1
            if source_unit not in allowed:
                problems.append(f"{rel}: its folder {source_unit} has no line in {list_path}")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                header = match.group(1)
                if header.split("/", 1)[0] not in tops or "/" not in header:
                    continue
                target = unit_of(header.rsplit("/", 1)[0], allowed)
                if target == source_unit:
                    continue
                edges[(source_unit, target)] = edges.get((source_unit, target), 0) + 1
                if source_unit in allowed and target not in allowed[source_unit]:
                    line = text.count("\n", 0, match.start()) + 1
                    offences.append((rel, line, f"{rel}:{line}: {source_unit} includes {header} of {target}, which its floor"
                                    " may not include"))

    graph = {}
    for (a, b) in edges:
        graph.setdefault(a, set()).add(b)
    cycles = find_cycles(graph)
    if show_graph:
        for a in sorted(graph):
            print(f"{a} -> " + ", ".join(f"{b} ({edges[(a, b)]})" for b in sorted(graph[a])))
    for line in sorted(set(problems)) + [text for _, _, text in sorted(offences)]:
        print(line)
    for group in cycles:
        print(f"folders that include one another in a circle: {', '.join(group)}")
    if problems or offences or cycles:
        print(f"folder layers: {len(offences)} include(s) against the floors of {list_path},"
              f" {len(cycles)} circle(s), {len(set(problems))} problem(s) with the list", file=sys.stderr)
        return 1
    print(f"folder layers: {checked} sources checked, every include within its floor, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
