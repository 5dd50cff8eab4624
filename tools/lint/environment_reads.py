#!/usr/bin/env python3
"""Holds the environment variables `sayl --help` lists to those the program's code reads.

A variable counts as read where the code of the program's folders passes its name, as a literal,
to a call that reads the environment (getenv and Qt's readers, and the helpers named for it:
`environment(...)`, `processEnvironment(...)`, `variable(...)`, `isSet(...)`, `lookup(...)`), or
lists it in the braces of a range-for whose body calls getenv; and the name is in the program's
binary, so the code that reads it is linked in; or the library calls of READ_THROUGH read it.
Every such variable is in the help's Environment section or in NOT_FOR_USERS with the reason;
every variable the section names is read.

Usage: environment_reads.py <source root> <sayl program>   (exit status 1 and one line per finding)
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_tree import blank_comments_and_literals, source_files  # noqa: E402

PROGRAM_FOLDERS = ("app", "platform", "engine", "whisper", "textnorm")
# Variables the program reads that a user has no reason to set, with why.
NOT_FOR_USERS = {
    "HOME": "the user's home, read as every program reads it, behind the XDG folders' defaults",
    "CI": "marks a continuous-integration machine for the speech engine's model checks",
    "XCTestConfigurationFilePath": "marks a run under the test harness",
    "XDG_DOCUMENTS_DIR": "read by the Whisper engine's hub client for a default download folder "
                         "that the application always replaces with its own",
}
# Variables read for the program by the library calls that match, where no name is written.
READ_THROUGH = {"TMPDIR": re.compile(r"\b(?:temp_directory_path|tempPath)\s*\(")}
# The speech engine's tuning switches, for its developers.
ENGINE_SWITCHES = re.compile(r"^(CORV_|CORVANE_|TDT_)")
VARIABLE = r"[A-Za-z_][A-Za-z0-9_]*"
READER = re.compile(
    r"(?<![\w.])(?:std::|::)?(?:getenv|secure_getenv|qgetenv|qEnvironmentVariable\w*"
    r"|\w*[Ee]nvironment\w*|variable|isSet|lookup)\s*\(")
# A file without any of these reads nothing, and is not looked at further.
MAY_READ = re.compile(r"getenv|[Ee]nvironment|variable|isSet|lookup|temp_directory_path|tempPath")
LITERAL_ARGUMENT = re.compile(r'\s*"(' + VARIABLE + r')"')
LISTED_FOR = re.compile(r"\bfor\s*\([^;{}()]*:\s*\{([^{}]*)\}\s*\)")
LITERAL = re.compile(r'"(' + VARIABLE + r')"')
# Names as the help writes them: upper case with digits and underscores, or the proxies' own.
HELP_NAME = re.compile(r"\b([A-Z][A-Z0-9]*_[A-Z0-9_]+|[A-Z]{4,}|[a-z]+_proxy)\b")


def variables_read(text, clean=None):
    """The names of the environment variables the source text's code reads by a literal name;
    `clean` is the text with its comments and literals blanked, where the caller has it."""
    clean = blank_comments_and_literals(text) if clean is None else clean
    names = set()
    for match in READER.finditer(clean):
        argument = LITERAL_ARGUMENT.match(text, match.end())
        if argument and clean[argument.start(1)] == " ":
            names.add(argument.group(1))
    for match in LISTED_FOR.finditer(clean):
        body = clean[match.end():match.end() + 400]
        if re.search(r"\bgetenv\s*\(", body):
            names.update(LITERAL.findall(text[match.start(1):match.end(1)]))
    return names


def program_sources(root):
    for path, text in source_files(root):
        parts = path.split(os.sep)
        if parts[0] not in PROGRAM_FOLDERS or "testing" in parts or path.endswith("_test.cpp"):
            continue
        yield path, text


def help_environment(usage):
    """The variable names of the usage's Environment section."""
    section = usage.partition("\nEnvironment:\n")[2]
    return set(HELP_NAME.findall(section))


def findings(read, listed):
    """What to say about the names `read` by the code (each with the files that read it) and
    those `listed` by the help."""
    said = []
    for name in sorted(set(read) - listed):
        if name not in NOT_FOR_USERS and not ENGINE_SWITCHES.match(name):
            said.append(f"{name} is read by {', '.join(sorted(read[name]))} but `sayl --help` "
                        f"does not list it (app/shell/command_line.cpp)")
    for name in sorted(listed - set(read)):
        said.append(f"`sayl --help` lists {name}, which no code of the program reads")
    return said


def main(root, program):
    binary = open(program, "rb").read()
    read = {}
    for path, text in program_sources(root):
        if not MAY_READ.search(text):
            continue
        clean = blank_comments_and_literals(text)
        for name in variables_read(text, clean):
            if name.encode() + b"\0" in binary:
                read.setdefault(name, set()).add(path)
        for name, call in READ_THROUGH.items():
            if call.search(clean):
                read.setdefault(name, set()).add(path)
    usage = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    said = findings(read, help_environment(usage))
    for line in said:
        print(line)
    return 1 if said else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
