#!/usr/bin/env python3
"""Checks that the folders of the source tree depend one way.

Inside app/ the folders stand in one order, bottom up (APP_ORDER); a file may include headers of
its own folder and of the folders below it, never of a folder above. The shell, on top, is the
composition root: it may include anything and nothing includes it. Tests and the test helpers of
a folder's testing/ belong to that folder and follow the same rule, so a test never pulls in a
higher folder either. The headers directly in app/ (raw_value.h, the generated version.h) sit
below every folder; app/main.cpp sits above them all.

Outside app/ the layers of docs/architecture.md: the speech engines (engine/, whisper/,
textnorm/) never include app/ or Qt, and the platform never includes app/ or the engines.

Usage: app_layers.py <source root>   (exit status 1 and one line per finding)
"""
import os
import re
import sys

APP_ORDER = [
    "common",
    "audio",
    "settings",
    "text",
    "transcription",
    "history",
    "recording",
    "dictation",
    "ui",
    "shell",
]

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|QCoro/.*)$")
ENGINE_FOLDERS = ("engine/", "whisper/", "textnorm/")

# (folder, what it never includes, the reason named in the finding)
OUTER_RULES = [
    (folder, lambda bracket, header: header.startswith("app/"), "the application")
    for folder in ENGINE_FOLDERS
] + [
    (folder, lambda bracket, header: bracket == "<" and QT_HEADER.match(header), "Qt")
    for folder in ENGINE_FOLDERS
] + [
    ("platform/", lambda bracket, header: header.startswith("app/"), "the application"),
    ("platform/", lambda bracket, header: header.startswith(ENGINE_FOLDERS), "the engines"),
]


def app_layer(path):
    """The position of an app/ path in APP_ORDER; None for a folder the order does not name."""
    parts = path.split("/")
    if len(parts) == 2:
        return -1 if path.endswith(".h") else len(APP_ORDER)
    return APP_ORDER.index(parts[1]) if parts[1] in APP_ORDER else None


def includes(text):
    """(line, bracket, header) for each include of the source text."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            found.append((number, match.group(1), match.group(2)))
    return found


def findings(path, text):
    """(line, message) for each include of the file at `path` (relative to the root) that
    breaks the layering."""
    found = []
    for line, bracket, header in includes(text):
        if path.startswith("app/") and bracket == '"' and header.startswith("app/"):
            here, there = app_layer(path), app_layer(header)
            if here is None:
                found.append((line, f"app/{path.split('/')[1]} has no place in APP_ORDER"))
            elif there is None:
                found.append((line, f"{header} is in a folder with no place in APP_ORDER"))
            elif there > here:
                found.append((line, f"includes {header}, from a folder above its own"))
        for folder, forbidden, what in OUTER_RULES:
            if path.startswith(folder) and forbidden(bracket, header):
                found.append((line, f"{folder} never includes {what}: {header}"))
    return found


def sources(root):
    """Paths relative to root of the sources the rules cover."""
    for top in ("app", "platform") + tuple(f.rstrip("/") for f in ENGINE_FOLDERS):
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def main(root):
    bad = 0
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for line, message in findings(path, text):
            print(f"{path}:{line}: {message}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
