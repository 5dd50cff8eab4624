#!/usr/bin/env python3
"""Writes a model hub's tokenizer.json and tokenizer_config.json for the vocabulary of the tiny
Whisper test models (make_whisper_test_models.py): ids 0-19 text pieces, the special tokens from
id 20 on and the 1501 timestamps from id 31 on, as the engine's test tokenizer numbers them.

    make_test_model_tokenizer.py OUT_FOLDER
"""
import json
import sys
from pathlib import Path

PIECES = {0: "!", 1: " hello", 2: " world", 3: " the", 4: " quick", 5: ".", 6: " ", 7: " fox"}
PIECES.update({i: " w%d" % i for i in range(8, 20)})
SPECIAL = ["<|endoftext|>", "<|startoftranscript|>", "<|en|>", "<|de|>", "<|fr|>", "<|qq|>",
           "<|translate|>", "<|transcribe|>", "<|startofprev|>", "<|nospeech|>",
           "<|notimestamps|>"]
TIMESTAMPS = ["<|%.2f|>" % (i * 0.02) for i in range(1501)]


def byte_characters():
    printable = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    characters = {b: chr(b) for b in printable}
    extra = 0
    for b in range(256):
        if b not in characters:
            characters[b] = chr(256 + extra)
            extra += 1
    return characters


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    table = byte_characters()
    vocab = {"".join(table[b] for b in text.encode()): i for i, text in PIECES.items()}
    added = [{"id": 20 + i, "content": text, "single_word": False, "lstrip": False,
              "rstrip": False, "normalized": False, "special": True}
             for i, text in enumerate(SPECIAL + TIMESTAMPS)]
    byte_level = {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                  "use_regex": True}
    tokenizer = {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": None, "pre_tokenizer": byte_level, "post_processor": byte_level,
        "decoder": byte_level,
        "model": {"type": "BPE", "dropout": None, "unk_token": None,
                  "continuing_subword_prefix": "", "end_of_word_suffix": "", "fuse_unk": False,
                  "byte_fallback": False, "vocab": vocab, "merges": []},
    }
    (out / "tokenizer.json").write_text(json.dumps(tokenizer, ensure_ascii=False))
    (out / "tokenizer_config.json").write_text(json.dumps(
        {"tokenizer_class": "WhisperTokenizer", "bos_token": "<|endoftext|>",
         "eos_token": "<|endoftext|>"}))


if __name__ == "__main__":
    main()
