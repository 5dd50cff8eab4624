#!/usr/bin/python3
"""Writes espeak-ng's Spanish reading of words from Debian's wspanish list, as a sanity reference
for where the Spanish front end puts the stress.

Usage: make_spanish_stress_reference.py OUTPUT_FILE ESPEAK_NG

OUTPUT_FILE holds "word<TAB>ipa" lines for WORDS words drawn with a fixed seed from
/usr/share/dict/spanish (lower-case words of three letters or more, Spanish letters only).
"""

import random
import subprocess
import sys

WORD_LIST = "/usr/share/dict/spanish"
WORDS = 2000
LETTERS = set("abcdefghijklmnopqrstuvwxyzáéíóúüñ")


def main(output, espeak):
    with open(WORD_LIST, encoding="utf-8") as lines:
        words = [w for w in (line.strip() for line in lines)
                 if len(w) >= 3 and set(w) <= LETTERS]
    chosen = random.Random(20261217).sample(words, WORDS)
    # A full stop after each word makes espeak-ng answer one line per word.
    spoken = subprocess.run([espeak, "-v", "es", "-q", "--ipa"],
                            input="".join(w + ".\n" for w in chosen), capture_output=True,
                            text=True, check=True).stdout.split("\n")
    readings = [line.strip() for line in spoken if line.strip()]
    if len(readings) != len(chosen):
        sys.exit("espeak-ng answered %d lines for %d words" % (len(readings), len(chosen)))
    with open(output, "w", encoding="utf-8") as out:
        for word, ipa in zip(chosen, readings):
            out.write(word + "\t" + ipa + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
