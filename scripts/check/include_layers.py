#!/usr/bin/env python3
"""Fails when the include graph of src/ and apps/ has a cycle between folders or between files (a header
and its source counted as one), breaks the layer order, or an include is written relative to its file.

The order is written in docs/layers.md; LAYERS below is the same order, lowest first.
A folder may include its own files and folders below it in the list, except that the peers in one
PEERS group never include each other.
"""
import re
import sys
from pathlib import Path

# Lowest first. A folder's files may include only folders that come earlier (or itself).
LAYERS = [
    "platform/base",
    "platform/zip",
    "platform/json",
    "platform/engine/time",
    "platform/engine/log",
    "platform/engine/math",
    "platform/engine/async",
    "platform/engine/core",
    "platform/engine/render",
    "platform/engine/physics",
    "platform/engine/io",
    "platform/engine/ui",
    "platform/engine/text",
    "platform/engine/scenefile",
    "platform/engine/native",
    "platform/engine/screen",
    "platform/nrbf",
    "platform/packages",
    "platform/tween",
    "platform/hotupdate",
    "framework/core",
    "framework/ui",
    "framework/effects",
    "crash",
    "packaging",
    "sdk",
    "launcher",
    "apps",
]

# Folders whose files may know each other both ways: the scene object model (objects, their components,
# behaviours and transforms, scenes and the runtime that drives them) is one piece by design.
ONE_PIECE = {"platform/engine/core"}

# Side by side above the platform: none of them includes another.
PEERS = [("framework", "crash", "packaging", "sdk")]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path, known):
    """The listed folder a src-relative path belongs to (internal/ folders belong to their parent)."""
    parts = Path(path).parent.parts
    if parts and parts[0] == "apps":
        return "apps"
    while parts:
        name = "/".join(parts)
        if name in known:
            return name
        parts = parts[:-1]
    return None


def unit_of(path):
    """A header and its source are one unit: X.h and X.cpp together."""
    return path.rsplit(".", 1)[0]


def peer_group(folder):
    top = folder.split("/")[0]
    for group in PEERS:
        if top in group:
            return group, top
    return None, top


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src = root / "src"
    rank = {name: i for i, name in enumerate(LAYERS)}
    edges = {}
    units = {}
    problems = []
    files = [(f, f.relative_to(src).as_posix()) for f in sorted(src.rglob("*"))]
    files += [(f, f.relative_to(root).as_posix()) for f in sorted((root / "apps").rglob("*"))]
    for file, rel in files:
        if file.suffix not in (".h", ".cpp"):
            continue
        own = folder_of(rel, rank)
        if own is None:
            problems.append(f"{rel}: folder not in the layer order")
            continue
        for target in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            # The build gives each floor only the folders it may see; a path up from the file steps past that.
            if ".." in Path(target).parts:
                problems.append(f"{rel}: includes {target} relatively; includes are written from src/")
                continue
            if not (src / target).exists():
                continue
            other = folder_of(target, rank)
            if not (other == own and own in ONE_PIECE):
                units.setdefault(unit_of(rel), {}).setdefault(unit_of(target), rel)
            if other is None or other == own:
                continue
            edges.setdefault(own, {}).setdefault(other, rel)
            if rank[other] > rank[own]:
                problems.append(f"{rel}: {own} includes {target} from {other}, which sits above it")
            group, top = peer_group(own)
            other_group, other_top = peer_group(other)
            if group and group is other_group and top != other_top:
                problems.append(f"{rel}: {own} includes {target} from its peer {other}")

    cycle = find_cycle(edges)
    if cycle:
        steps = " -> ".join(cycle)
        problems.append(f"folder cycle: {steps}")
        for a, b in zip(cycle, cycle[1:]):
            problems.append(f"  {a} -> {b} via {edges[a][b]}")

    for unit, targets in units.items():
        targets.pop(unit, None)
    cycle = find_cycle(units)
    if cycle:
        problems.append("file cycle: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            problems.append(f"  {a} -> {b} via {units[a][b]}")

    for line in problems:
        print(line)
    if problems:
        print(f"include layers: {len(problems)} problem(s)")
        return 1
    print(f"include layers: {len(rank)} folders, {sum(len(v) for v in edges.values())} folder edges, one-way")
    return 0


def find_cycle(edges):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


if __name__ == "__main__":
    sys.exit(main())
