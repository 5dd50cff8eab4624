"""Trains a small byte-pair model with sentencepiece's own programs on the words of the spelling
map and writes it as a tokenizer.json, with the ids spm_encode gives a few hundred words and
phrases, so the BPE reader's encoding can be held against sentencepiece's.

    python3 tools/engine/vocabulary/make_sentencepiece_reference.py \
        resources/spelling/american_to_british.json OUT

OUT receives tokenizer.json and reference.tsv (text, tab, the ids separated by spaces). Needs
spm_train, spm_export_vocab and spm_encode (Debian's sentencepiece)."""

import json
import os
import random
import subprocess
import sys
import tempfile

VOCAB_SIZE = 600


def words_of(spelling_map):
    with open(spelling_map, encoding="utf-8") as source:
        pairs = json.load(source)
    return sorted(set(pairs) | set(pairs.values()))


def train(words, work):
    corpus = os.path.join(work, "corpus.txt")
    rng = random.Random(7)
    with open(corpus, "w", encoding="utf-8") as out:
        for word in words:
            out.write(word + "\n")
        for _ in range(len(words)):
            out.write(" ".join(rng.sample(words, 3)) + "\n")
    prefix = os.path.join(work, "spm")
    subprocess.run(["spm_train", "--input=" + corpus, "--model_prefix=" + prefix,
                    "--model_type=bpe", "--vocab_size=%d" % VOCAB_SIZE,
                    "--character_coverage=1.0", "--normalization_rule_name=identity",
                    "--minloglevel=2"], check=True, capture_output=True)
    return prefix + ".model"


def pieces_of(model, work):
    listing = os.path.join(work, "pieces.tsv")
    subprocess.run(["spm_export_vocab", "--model=" + model, "--output=" + listing], check=True)
    with open(listing, encoding="utf-8") as source:
        return [line.rstrip("\n").split("\t")[0] for line in source]


def merges_of(pieces):
    """Every split of a piece into two pieces, in piece order: sentencepiece merges the pair whose
    joined piece scores best, and its pieces are listed best first."""
    ids = {piece: index for index, piece in enumerate(pieces)}
    merges = []
    for piece in pieces:
        for cut in range(1, len(piece)):
            left, right = piece[:cut], piece[cut:]
            if left in ids and right in ids:
                merges.append(left + " " + right)
    return merges


def encode(model, texts, work):
    inputs = os.path.join(work, "texts.txt")
    with open(inputs, "w", encoding="utf-8") as out:
        out.write("\n".join(texts) + "\n")
    result = subprocess.run(["spm_encode", "--model=" + model, "--output_format=id",
                             "--input=" + inputs], check=True, capture_output=True, text=True)
    return result.stdout.splitlines()


def main():
    spelling_map, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    words = words_of(spelling_map)
    with tempfile.TemporaryDirectory() as work:
        model = train(words, work)
        pieces = pieces_of(model, work)
        tokenizer = {
            "version": "1.0",
            "added_tokens": [{"id": 0, "content": "<unk>", "special": True}],
            "model": {"type": "BPE", "unk_token": "<unk>",
                      "vocab": {piece: index for index, piece in enumerate(pieces)},
                      "merges": merges_of(pieces)},
        }
        with open(os.path.join(out, "tokenizer.json"), "w", encoding="utf-8") as target:
            json.dump(tokenizer, target, ensure_ascii=False, indent=1)
            target.write("\n")

        rng = random.Random(11)
        texts = rng.sample(words, 200)
        texts += [" ".join(rng.sample(words, rng.randint(2, 4))) for _ in range(100)]
        # Words the model never saw whole, and letters it has no merge for.
        texts += ["kubernetes", "tensorflow", "zzzz", "qwxj", "a", "colour colourise"]
        ids = encode(model, texts, work)
        with open(os.path.join(out, "reference.tsv"), "w", encoding="utf-8") as target:
            for text, line in zip(texts, ids):
                target.write(text + "\t" + line + "\n")


if __name__ == "__main__":
    main()
