#!/usr/bin/env python3
"""Fails when a public header of libkx, or an app (which links only libkx.so), includes an internal/ one.

Headers in an internal/ folder are the implementation: their symbols are hidden in libkx.so, so only the
library's own sources (and the tests, which link the objects statically) may include them.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def is_internal(path):
    return "internal" in Path(path).parts


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    consumers = [f for f in sorted((root / "src").rglob("*.h")) if not is_internal(f.relative_to(root / "src"))]
    consumers += [f for f in sorted((root / "apps").rglob("*")) if f.suffix in (".h", ".cpp")]
    problems = []
    for file in consumers:
        for target in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            if is_internal(target):
                problems.append(f"{file.relative_to(root).as_posix()}: includes {target}")
    for line in problems:
        print(line)
    if problems:
        print(f"public headers: {len(problems)} include(s) of internal headers")
        return 1
    print(f"public headers: {len(consumers)} files, none includes an internal header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
