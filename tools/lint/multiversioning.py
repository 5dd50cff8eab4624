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
from source_tree import blank_comments_and_literals, source_files  # noqa: E402

HOME = "platform/dsp/cloned_for_avx2.h"
CLONES = re.compile(r"\btarget_clones\b")


def findings(text):
    """The line of each use of target_clones in the source text's code."""
    clean = blank_comments_and_literals(text)
    return [clean.count("\n", 0, match.start()) + 1 for match in CLONES.finditer(clean)]


def main(root):
    bad = 0
    for path, text in source_files(root):
        if path == HOME or "target_clones" not in text:
            continue
        for line in findings(text):
            print(f"{path}:{line}: mark the function SAYL_CLONED_FOR_AVX2 ({HOME}) rather than "
                  f"naming target_clones")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
