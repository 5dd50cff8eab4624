#!/usr/bin/env python3
"""Finds function multiversioning outside its one home, platform/dsp/cloned_for_avx2.h.

g++ instruments the resolver that target_clones generates, and the dynamic loader runs it while
relocating the program, before the thread sanitizer's runtime exists: one bare target_clones
makes every program that links it crash before main in the tsan build. The home's macro
(SAYL_CLONED_FOR_AVX2) stands down there; mark a function with it instead.

Usage: multiversioning.py <source root>   (exit status 1 and one line per finding)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from coroutine_conditions import blank_comments_and_literals  # noqa: E402

HOME = "platform/dsp/cloned_for_avx2.h"
SOURCE_SUFFIXES = (".cpp", ".h")
SKIPPED_FOLDERS = {"build", ".git", "third_party"}
CLONES = re.compile(r"\btarget_clones\b")


def findings(text):
    """The line of each use of target_clones in the source text's code."""
    clean = blank_comments_and_literals(text)
    return [clean.count("\n", 0, match.start()) + 1 for match in CLONES.finditer(clean)]


def main(root):
    bad = 0
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative == HOME:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            if "target_clones" in text:
                for line in findings(text):
                    print(f"{relative}:{line}: mark the function SAYL_CLONED_FOR_AVX2 "
                          f"({HOME}) rather than naming target_clones")
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
