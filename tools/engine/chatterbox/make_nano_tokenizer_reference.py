#!/usr/bin/env python3
"""A small byte-level BPE, trained here, written as the Nano engine's three tokenizer files and
as one tokenizer.json for the reference implementation, with the strings to encode.

    make_nano_tokenizer_reference.py FOLDER

Then `node nano_tokenizer_reference.mjs FOLDER` (with the npm package @huggingface/tokenizers
installed) writes FOLDER/reference.json, the ids our tokenizer is held to.
"""

import collections
import json
import os
import re
import sys

CORPUS = """
#hashtags ## and ### headings: the theme of the thing is the # sign. ## ## ## ##
## Markdown ## titles ##
Hello there! The weather in Zürich is 21°C; isn't it nice? I'm sure they'll say it's fine.
Numbers 1234 and 56.78, e-mail me@example.org, price $9.99 (or €10). Ça va? Très bien.
Tabs\tand  double  spaces, newlines
and the end. 中文 and 日本語 too. <|endoftext|> is special.
"""

STRINGS = [
    "Hello there!", "##", "# #", "### heading", "#hashtags and ## more",
    "The theme of the thing.", "It's 21°C in Zürich; isn't it?", "   leading spaces",
    "trailing spaces   ", "tabs\tand\nnewlines\n\n", "price $9.99 (or €10)",
    "中文 and 日本語", "hello<|endoftext|>world", "<|endoftext|><|endoftext|>", "",
    "emoji 🎉 party", "Ça va? Très bien.", "I'm sure they'll say it's fine.",
]

PATTERN = re.compile(r"""'s|'t|'re|'ve|'m|'ll|'d| ?[^\W\d_]+| ?\d+| ?[^\s\w]+|\s+(?!\S)|\s+""")


def byte_chars():
    kept = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    table, extra = {}, 0
    for byte in range(256):
        if byte in kept:
            table[byte] = chr(byte)
        else:
            table[byte] = chr(256 + extra)
            extra += 1
    return table


def train(text, merges_wanted):
    table = byte_chars()
    words = collections.Counter()
    for piece in PATTERN.findall(text.replace("<|endoftext|>", "")):
        words[tuple(table[b] for b in piece.encode("utf-8"))] += 1
    merges = []
    while len(merges) < merges_wanted:
        pairs = collections.Counter()
        for word, count in words.items():
            for pair in zip(word, word[1:]):
                pairs[pair] += count
        if not pairs:
            break
        best = max(pairs.items(), key=lambda item: (item[1], item[0]))[0]
        merges.append(best)
        merged = {}
        for word, count in words.items():
            out, index = [], 0
            while index < len(word):
                if index + 1 < len(word) and (word[index], word[index + 1]) == best:
                    out.append(word[index] + word[index + 1])
                    index += 2
                else:
                    out.append(word[index])
                    index += 1
            merged[tuple(out)] = merged.get(tuple(out), 0) + count
        words = merged
    return merges


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    table = byte_chars()
    merges = train(CORPUS, 100)
    assert ("#", "#") in merges, "the corpus must teach a merge of '#' with itself"
    vocab = {table[b]: b for b in range(256)}
    for left, right in merges:
        vocab.setdefault(left + right, len(vocab))
    added = {"<|endoftext|>": len(vocab)}
    merge_lines = [left + " " + right for left, right in merges]
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocab, out, ensure_ascii=False)
    with open(os.path.join(folder, "merges.txt"), "w", encoding="utf-8") as out:
        out.write("#version: 0.2\n" + "\n".join(merge_lines) + "\n")
    with open(os.path.join(folder, "added_tokens.json"), "w", encoding="utf-8") as out:
        json.dump(added, out, ensure_ascii=False)
    tokenizer = {
        "version": "1.0",
        "added_tokens": [{"id": i, "content": c, "single_word": False, "lstrip": False,
                          "rstrip": False, "normalized": False, "special": True}
                         for c, i in added.items()],
        "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                          "use_regex": True},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                    "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None,
                  "continuing_subword_prefix": None, "end_of_word_suffix": None,
                  "fuse_unk": False, "byte_fallback": False, "vocab": vocab,
                  "merges": merge_lines},
    }
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(tokenizer, out, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w", encoding="utf-8") as out:
        json.dump({}, out)
    with open(os.path.join(folder, "strings.json"), "w", encoding="utf-8") as out:
        json.dump(STRINGS, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
