#!/usr/bin/env python3
"""Builds resources/spelling/american_to_british.json from Debian's word lists.

Usage: generate_spelling_map.py AMERICAN_LIST BRITISH_LIST OUTPUT_JSON
(Debian's wamerican and wbritish install them as /usr/share/dict/american-english and
/usr/share/dict/british-english.)

An American spelling is a lower-case word of the American list that the British list lacks; its
British spelling is a word of the British list that the regular spelling changes below turn it
into (-or/-our, -ize/-ise, -yze/-yse, -er/-re, -og/-ogue, -ense/-ence, a doubled "l", "ae" and
"oe", "-ment"/"-ement"), at most two changes apart. A handful of irregular pairs are listed by
hand, and a few words that the changes pair wrongly are left out. Where several British words fit, the alphabetically first is taken, so the output depends
only on the two lists.
"""

import json
import re
import sys

# (American, British) substitutions tried at every place they occur.
SUBSTITUTIONS = [
    ("or", "our"),
    ("iz", "is"),
    ("yz", "ys"),
    ("og", "ogue"),
    ("ense", "ence"),
    ("ment", "ement"),
    ("el", "ell"),
    ("al", "all"),
    ("ul", "ull"),
    ("il", "ill"),
    ("e", "ae"),
    ("e", "oe"),
    ("ol", "oul"),
    ("ow", "ough"),
]

# -er to -re only where the word ends in it, with its endings.
ER_ENDINGS = [("er", "re"), ("ers", "res"), ("ered", "red"), ("ering", "ring")]

IRREGULAR = {
    "aluminum": "aluminium",
    "cozy": "cosy",
    "gray": "grey",
    "mustache": "moustache",
    "pajamas": "pyjamas",
    "skeptic": "sceptic",
    "skeptical": "sceptical",
    "skepticism": "scepticism",
    "tidbit": "titbit",
}

# Pairs the changes above find that are different words, not two spellings of one.
NOT_VARIANTS = {"mantes", "patine", "snowshed"}

WORD = re.compile(r"^[a-z]+$")


def read_words(path):
    with open(path, encoding="utf-8") as handle:
        return {line.strip() for line in handle if WORD.match(line.strip())}


def single_changes(word):
    for american, british in SUBSTITUTIONS:
        start = word.find(american)
        while start != -1:
            yield word[:start] + british + word[start + len(american):]
            start = word.find(american, start + 1)
    for american, british in ER_ENDINGS:
        if word.endswith(american) and len(word) > len(american) + 2:
            yield word[: -len(american)] + british


def british_spelling(word, british_words):
    found = set()
    for first in single_changes(word):
        if first in british_words:
            found.add(first)
        for second in single_changes(first):
            if second in british_words:
                found.add(second)
    found.discard(word)
    return min(found) if found else None


def main(american_path, british_path, output_path):
    american_words = read_words(american_path)
    british_words = read_words(british_path)
    pairs = {}
    for word in sorted(american_words - british_words - NOT_VARIANTS):
        british = british_spelling(word, british_words)
        if british:
            pairs[word] = british
    for american, british in IRREGULAR.items():
        if american in american_words and british in british_words:
            pairs[american] = british
    with open(output_path, "w", encoding="utf-8") as handle:
        handle.write("{\n")
        items = sorted(pairs.items())
        for index, (american, british) in enumerate(items):
            comma = "," if index + 1 < len(items) else ""
            handle.write(f"  {json.dumps(american)}: {json.dumps(british)}{comma}\n")
        handle.write("}\n")
    print(f"{len(pairs)} pairs", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
