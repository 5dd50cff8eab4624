#!/usr/bin/env python3
"""Makes a SentencePiece model and its reference encodings with sentencepiece's own programs.

    make_sentencepiece_reference.py OUTPUT_FOLDER

The model is a unigram model trained on the licence texts every Debian system carries
(/usr/share/common-licenses), with byte fallback, the identity normalization and spaces kept as
they are, so that its encodings depend on the vocabulary alone. Writes tokenizer.model,
lines.txt (one text per line) and ids.txt (spm_encode's ids for the same line, space-separated).
"""

import os
import subprocess
import sys
import tempfile

LICENCES = "/usr/share/common-licenses"

# Texts beyond the licences' ASCII: letters the vocabulary may lack fall back to byte pieces.
EXTRA_LINES = [
    "caf\u00e9 na\u00efve r\u00e9sum\u00e9",
    "\u201cquoted\u201d \u2014 dashes \u2013 and \u2026 ellipses",
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 mixed with English",
    "emoji \U0001f600 and symbols \u00a7 \u00b6 \u00a9",
    "  leading and  doubled  spaces ",
    "tab\tseparated\tfields",
]


def licence_lines():
    lines = []
    for name in sorted(os.listdir(LICENCES)):
        path = os.path.join(LICENCES, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as licence:
            lines.extend(line.rstrip("\n") for line in licence)
    return lines


def main():
    output = sys.argv[1]
    os.makedirs(output, exist_ok=True)
    lines = licence_lines()
    with tempfile.TemporaryDirectory() as work:
        corpus = os.path.join(work, "corpus.txt")
        with open(corpus, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        prefix = os.path.join(work, "tokenizer")
        subprocess.run(
            ["spm_train", f"--input={corpus}", f"--model_prefix={prefix}",
             "--model_type=unigram", "--vocab_size=2000", "--byte_fallback=true",
             "--normalization_rule_name=identity", "--remove_extra_whitespaces=false",
             "--character_coverage=0.999", "--num_threads=1", "--minloglevel=2"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Control and byte pieces are never matched as text by sentencepiece, while the reader
        # under test treats every piece alike, so texts holding their spellings stay out.
        control = ("<s>", "</s>", "<unk>", "<0x")
        chosen = []
        for line in lines + EXTRA_LINES:
            if line.strip() and not any(mark in line for mark in control) and line not in chosen:
                chosen.append(line)
        texts = os.path.join(output, "lines.txt")
        with open(texts, "w", encoding="utf-8") as out:
            out.write("\n".join(chosen) + "\n")
        with open(os.path.join(output, "ids.txt"), "w", encoding="utf-8") as out:
            subprocess.run(["spm_encode", f"--model={prefix}.model", "--output_format=id",
                            f"--input={texts}"], check=True, stdout=out)
        with open(prefix + ".model", "rb") as model, \
                open(os.path.join(output, "tokenizer.model"), "wb") as out:
            out.write(model.read())


if __name__ == "__main__":
    main()
