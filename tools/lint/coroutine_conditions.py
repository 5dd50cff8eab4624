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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_tree import blank_comments_and_literals, source_files  # noqa: E402

STATEMENT = re.compile(r"\b(if|switch|while|for)\s*(?:constexpr\s*)?\(")
DECLARATION = re.compile(r"^\s*(?:const\s+)?[A-Za-z_][\w:<>, ]*?[\s*&]+[A-Za-z_]\w*\s*=(?!=)")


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
    for path, text in source_files(root):
        if "co_await" in text:
            for line, statement in findings(text):
                print(f"{path}:{line}: await into a named local before the condition: {statement}")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
