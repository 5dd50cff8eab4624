#!/usr/bin/env python3
"""What the source rules share: the C++ files of the tree, and their text with comments and
literals blanked so that a rule reads code alone."""
import os
import re

SOURCE_SUFFIXES = (".cpp", ".h")
SKIPPED_FOLDERS = {"build", ".git", "third_party"}


def source_files(root):
    """(path relative to root, text) of each C++ source below root, in a stable order."""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                yield os.path.relpath(path, root), source.read()


def blank_comments_and_literals(text):
    """The text with comments and string or character literals blanked, offsets kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif text[i] in "\"'":
            quote, end = text[i], i + 1
            while end < n and text[end] != quote and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:end]))
        i = end
    return "".join(out)
