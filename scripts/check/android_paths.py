#!/usr/bin/env python3
"""Fails when the code behind __ANDROID__ does not compile.

No Android toolchain is at hand, so each source that has such a path (and the one place of the C-library
calls that Android gates by API level) is compiled for syntax by the host's compiler as if for Android at
the minimum API level, with stand-in declarations of the JNI names (android/jni.h beside this file).
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

MINIMUM_API = 24
ALWAYS = ["src/platform/base/SystemCalls.cpp"]
INCLUDES = ["/usr/include/concurrentqueue", "/usr/include/stb", "/usr/include/freetype2", "/usr/include/SDL2"]


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    compiler = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
    if not compiler:
        print("android paths: no C++ compiler found")
        return 1
    sources = sorted({f.relative_to(root).as_posix() for f in (root / "src").rglob("*.cpp")
                      if "__ANDROID__" in f.read_text(encoding="utf-8", errors="replace")} | set(ALWAYS))
    flags = ["-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-D__ANDROID__",
             f"-D__ANDROID_API__={MINIMUM_API}", "-I", str(Path(__file__).parent / "android"),
             "-I", str(root / "src")]
    for folder in INCLUDES:
        flags += ["-isystem", folder]
    problems = 0
    for source in sources:
        result = subprocess.run([compiler, *flags, str(root / source)], capture_output=True, text=True)
        if result.returncode != 0:
            problems += 1
            print(f"{source}: does not compile for Android")
            print(result.stderr)
    if problems:
        print(f"android paths: {problems} of {len(sources)} source(s) fail")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
