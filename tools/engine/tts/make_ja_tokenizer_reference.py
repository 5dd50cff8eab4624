#!/usr/bin/env python3
"""Real Japanese sentences and Debian's mecab's segmentation of them on the test dictionary.

The sentences are the Japanese translations of the system's own message catalogues: real text
that any Debian machine carries. Left out are the few places where our tokenizer departs from
mecab by design: white space other than ASCII spaces (mecab reads U+3000 as a word), runs of one
character class longer than 25 characters (mecab caps its grouping), and kanji numerals before
other kanji (mecab chains their categories).

Usage: make_ja_tokenizer_reference.py DICTIONARY_FOLDER OUTPUT_FOLDER [MECAB]
Writes OUTPUT_FOLDER/sentences.txt (one a line) and OUTPUT_FOLDER/mecab.txt (surface, field 1 and
field 2 of every word, tab-separated, each sentence closed by a line EOS).
"""
import gettext
import glob
import os
import re
import subprocess
import sys

LIMIT = 400
JAPANESE = re.compile(r"[\u3040-\u30FF\u4E00-\u9FFF]")
OTHER_WHITE_SPACE = re.compile(r"[^\S ]")
KANJI_NUMERAL_CHAIN = re.compile(r"[〇一二三四五六七八九十百千万億兆][\u4E00-\u9FFF々〇]")
LONG_RUN = re.compile(r"[\u30A0-\u30FF]{26,}|[A-Za-z]{26,}|[0-9]{26,}|[\uFF21-\uFF5A]{26,}|"
                      r"[\u3040-\u309F]{26,}|[\u4E00-\u9FFF]{26,}|[!-/:-@\[-`{-~]{26,}")


def sentences():
    seen = set()
    for catalogue in sorted(glob.glob("/usr/share/locale/ja/LC_MESSAGES/*.mo")):
        try:
            with open(catalogue, "rb") as handle:
                messages = gettext.GNUTranslations(handle)._catalog
        except (OSError, UnicodeDecodeError):
            continue
        for key in sorted(messages, key=repr):
            value = messages[key]
            for line in value.split("\n"):
                line = line.strip(" ")
                if not (8 <= len(line) <= 200) or not JAPANESE.search(line):
                    continue
                if OTHER_WHITE_SPACE.search(line) or KANJI_NUMERAL_CHAIN.search(line):
                    continue
                if LONG_RUN.search(line) or line in seen:
                    continue
                seen.add(line)
                yield line
                if len(seen) >= LIMIT:
                    return


def main():
    dictionary, output = sys.argv[1], sys.argv[2]
    mecab = sys.argv[3] if len(sys.argv) > 3 else "mecab"
    os.makedirs(output, exist_ok=True)
    lines = list(sentences())
    text = "".join(line + "\n" for line in lines)
    result = subprocess.run(
        [mecab, "-r", "/dev/null", "-d", dictionary, "-F", "%m\\t%f[1]\\t%f[2]\\n", "-E", "EOS\\n"],
        input=text.encode("utf-8"), stdout=subprocess.PIPE, check=True)
    with open(os.path.join(output, "sentences.txt"), "w", encoding="utf-8") as handle:
        handle.write(text)
    with open(os.path.join(output, "mecab.txt"), "wb") as handle:
        handle.write(result.stdout)


if __name__ == "__main__":
    main()
