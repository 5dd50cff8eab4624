#!/usr/bin/env python3
"""Finds a co_await in the condition of an if, switch, while or for statement.

g++ 12 miscompiles a coroutine that awaits a temporary (a returned task, say) inside such a
condition: when the frame holds no other local, the coroutine's resume pointer is lost and the
first resumption jumps to address zero. Await into a named local first:

    const bool exists = co_await inputExists();
    if (!exists) co_return;

A declaration condition (`while (auto frame = co_await frames.next())`) compiles correctly.

Usage: coroutine_conditions.py <source root>   (exit status 1 and one line per finding)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
SKIPPED_FOLDERS = {"build", ".git", "third_party"}
STATEMENT = re.compile(r"\b(if|switch|while|for)\s*(?:constexpr\s*)?\(")
DECLARATION = re.compile(r"^\s*(?:const\s+)?[A-Za-z_][\w:<>, ]*?[\s*&]+[A-Za-z_]\w*\s*=(?!=)")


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


def top_level(text):
    """The text with everything inside brackets blanked."""
    depth, out = 0, []
    for ch in text:
        if ch in "([{":
            depth += 1
        out.append(ch if depth == 0 else " ")
        if ch in ")]}":
            depth -= 1
    return "".join(out)


def condition_of(keyword, inside):
    """The condition part of a statement's parentheses, or None for a range-for."""
    outer = top_level(inside)
    if keyword == "for":
        parts = outer.split(";")
        if len(parts) != 3:
            return None  # a range-for has no condition
        start = len(parts[0]) + 1
        return inside[start : start + len(parts[1])]
    if keyword in ("if", "switch") and ";" in outer:
        return inside[outer.rfind(";") + 1 :]
    return inside


def findings(text):
    """(line, statement) for each awaiting condition of the source text."""
    clean = blank_comments_and_literals(text)
    found = []
    for match in STATEMENT.finditer(clean):
        depth, end = 1, match.end()
        while end < len(clean) and depth:
            depth += {"(": 1, ")": -1}.get(clean[end], 0)
            end += 1
        condition = condition_of(match.group(1), clean[match.end() : end - 1])
        if condition is None or "co_await" not in condition:
            continue
        if DECLARATION.match(top_level(condition)):
            continue
        line = clean.count("\n", 0, match.start()) + 1
        found.append((line, " ".join(clean[match.start() : end].split())))
    return found


def main(root):
    bad = 0
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            if "co_await" in text:
                for line, statement in findings(text):
                    print(f"{os.path.relpath(path, root)}:{line}: await into a named local "
                          f"before the condition: {statement}")
                    bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
