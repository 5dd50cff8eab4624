#!/usr/bin/env python3
"""Writes the manual page of sayl from its template, filling in what the program itself prints:
its version, the description, the options and the environment variables of `sayl --help`; the
date is that of the newest changelog entry. The page is compressed as Debian keeps manual pages:
gzip at its best, without a name or time stamp.

Usage: manual_page.py <sayl program> <sayl.1.in> <changelog> <sayl.1.gz>
"""
import email.utils
import gzip
import re
import subprocess
import sys

# An entry of a usage section: two spaces, the entry's name, two spaces or more, its text; a
# continued text starts under its first line's.
ENTRY = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")
CONTINUED = re.compile(r"^ {4,}(\S.*)$")


def roff(text, name=False):
    """Text as a roff line holds it: backslashes escaped, no request at its start; in a name
    (an option), hyphens are minus signs, which a reader types as they stand."""
    text = text.replace("\\", "\\e")
    if name:
        text = text.replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def sections(usage):
    """The usage's first paragraph after the usage line, and its sections by heading."""
    blocks = usage.strip("\n").split("\n\n")
    description = " ".join(line.strip() for line in blocks[1].splitlines())
    found = {}
    for block in blocks[2:]:
        heading, _, body = block.partition("\n")
        found[heading.rstrip(":")] = body.splitlines()
    return description, found


def tagged_paragraphs(lines):
    """The section's entries as roff tagged paragraphs: the name in bold, then its text."""
    out = []
    for line in lines:
        continued = CONTINUED.match(line)
        if continued and out:
            out[-1] += " " + roff(continued.group(1))
            continue
        entry = ENTRY.match(line)
        if not entry:
            raise SystemExit(f"manual_page.py: cannot read the usage line {line!r}")
        names = ", ".join(f"\\fB{roff(name.strip(), name=True)}\\fR"
                          for name in entry.group(1).split(","))
        out += [".TP", names, roff(entry.group(2) or "")]
    return "\n".join(out)


def newest_date(changelog):
    """The newest entry's date, as a manual page's header gives it."""
    for line in open(changelog, encoding="utf-8"):
        if line.startswith(" -- "):
            stamp = line.split(">", 1)[1].strip()
            return email.utils.parsedate_to_datetime(stamp).strftime("%Y-%m-%d")
    raise SystemExit(f"manual_page.py: {changelog} has no entry")


def main(program, template, changelog, output):
    usage = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    version = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.split()[-1]
    description, found = sections(usage)
    page = open(template, encoding="utf-8").read()
    for name, value in {"VERSION": version, "DATE": newest_date(changelog),
                        "DESCRIPTION": roff(description),
                        "OPTIONS": tagged_paragraphs(found["Options"]),
                        "ENVIRONMENT": tagged_paragraphs(found["Environment"])}.items():
        page = page.replace(f"@{name}@", value)
    with open(output, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as page_gz:
            page_gz.write(page.encode("utf-8"))


if __name__ == "__main__":
    main(*sys.argv[1:5])
