#!/usr/bin/env python3
"""Fails when a public header of libkx, or an app (which links only libkx.so), includes an internal/ one,
and, given a compiler (--compiler CXX), when a public header does not compile on its own.

Headers in an internal/ folder are the implementation: their symbols are hidden in libkx.so, so only the
library's own sources (and the tests, which link the objects statically) may include them. The public
headers are what an installed KX ships: each must include what it uses.
"""
import argparse
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def is_internal(path):
    return "internal" in Path(path).parts


FLAGS = ["-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wnon-virtual-dtor",
         "-Werror", "-x", "c++", "-"]


def compile_alone(compiler, src, header):
    """What the compiler says about a file that includes only `header`; empty when it compiles."""
    name = header.relative_to(src).as_posix()
    run = subprocess.run([compiler, f"-I{src}", *FLAGS], input=f'#include "{name}"\n', text=True,
                         capture_output=True)
    return "" if run.returncode == 0 else f"{name}: does not compile on its own\n{run.stderr}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=Path(__file__).resolve().parents[2], type=Path)
    parser.add_argument("--compiler", help="also compile each public header alone with this C++ compiler")
    options = parser.parse_args()
    root = options.root
    headers = [f for f in sorted((root / "src").rglob("*.h")) if not is_internal(f.relative_to(root / "src"))]
    consumers = list(headers)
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
    if options.compiler:
        workers = min(3, len(os.sched_getaffinity(0)))
        with ThreadPoolExecutor(workers) as pool:
            failures = [text for text in pool.map(lambda h: compile_alone(options.compiler, root / "src", h),
                                                  headers) if text]
        for text in failures:
            print(text)
        if failures:
            print(f"public headers: {len(failures)} of {len(headers)} do not compile on their own")
            return 1
        print(f"public headers: each of {len(headers)} compiles on its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
