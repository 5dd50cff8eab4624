#!/usr/bin/python3
"""The English-only Whisper tokenizer made from GPT-2's byte-pair ranks: the text ids are the
ranks, the merges are read back from them, and the special tokens follow at the English-only
layout's ids (the end token at 50256, 51864 ids in all).

Usage: make_english_tokenizer.py RANKS_GZ OUTPUT_FOLDER

RANKS_GZ holds "base64 rank" lines (tools/whisper/gpt2_reference.mjs writes it); the folder
gets tokenizer.json and tokenizer_config.json."""

import base64
import gzip
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_whisper_layout_models as layouts  # noqa: E402


def read_ranks(path):
    ranks = {}
    with gzip.open(path, "rt", encoding="ascii") as lines:
        for line in lines:
            token, rank = line.split()
            ranks[base64.b64decode(token)] = int(rank)
    return ranks


def merge_parts(ranks, token, limit):
    """The two pieces byte-pair merging with the ranks below `limit` leaves of the token: the
    merge that made the token."""
    parts = [token[i:i + 1] for i in range(len(token))]
    while len(parts) > 2:
        best = None
        for i in range(len(parts) - 1):
            rank = ranks.get(parts[i] + parts[i + 1])
            if rank is not None and rank < limit and (best is None or rank < best[0]):
                best = (rank, i)
        if best is None:
            break
        i = best[1]
        parts[i:i + 2] = [parts[i] + parts[i + 1]]
    if len(parts) != 2:
        raise ValueError("rank %d cannot be made by one merge" % limit)
    return parts


def tokenizer(ranks):
    characters = layouts.byte_map()

    def spelled(piece):
        return "".join(characters[b] for b in piece)

    by_rank = sorted(ranks.items(), key=lambda item: item[1])
    vocab = {spelled(token): rank for token, rank in by_rank}
    merges = [" ".join(spelled(part) for part in merge_parts(ranks, token, rank))
              for token, rank in by_rank if len(token) > 1]
    layout = layouts.LAYOUTS["english"]
    if len(vocab) != layout["text"]:
        raise ValueError("expected %d ranks, got %d" % (layout["text"], len(vocab)))
    return layouts.tokenizer_document(vocab, merges, layouts.added_tokens(layout))


def main():
    ranks_path, folder = sys.argv[1:3]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(tokenizer(read_ranks(ranks_path)), out, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w", encoding="utf-8") as out:
        json.dump({"tokenizer_class": "WhisperTokenizer"}, out)


if __name__ == "__main__":
    main()
