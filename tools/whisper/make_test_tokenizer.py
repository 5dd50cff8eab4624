#!/usr/bin/env python3
"""Trains a small byte-level BPE on a multilingual sample and writes it as a model hub's
tokenizer.json, with Whisper's added tokens at ids far from the multilingual fallbacks: once with
the merges written as "a b" (OUT_FOLDER) and once as pairs (OUT_FOLDER/pairs). Also writes the
strings the reference encodes.

    make_test_tokenizer.py OUT_FOLDER
"""
import json
import random
import re
import sys
from collections import Counter
from pathlib import Path

SAMPLE = """
The quick brown fox jumps over the lazy dog. It's what they'd said: we'll see, you're right,
I've been there and I'm not going back. Numbers like 1234, 3.14159 and 2024 appear too.
Der schnelle braune Fuchs springt über den faulen Hund. Größe, Straße, Äpfel und Öl.
Le renard brun rapide saute par-dessus le chien paresseux. Où est la bibliothèque ? Ça va.
El veloz murciélago hindú comía feliz cardillo y kiwi. ¿Dónde está? ¡Qué bien!
Быстрая коричневая лиса прыгает через ленивую собаку. Привет, как дела?
今日はいい天気ですね。東京へ行きます。カタカナとひらがな。
今天天气很好。我们去北京吧。你好，世界！
สวัสดีครับ ยินดีที่ได้รู้จัก
안녕하세요, 만나서 반갑습니다.
Emoji too: 👍🏽 🎉 ❤️ and symbols € £ ¥ © ® ™ — « » “quotes” ‘single’ …
Tabs\tand\nnew lines   with  runs   of    spaces.
"""

SPECIAL = ["<|endoftext|>", "<|startoftranscript|>", "<|en|>", "<|de|>", "<|fr|>", "<|ja|>",
           "<|zh|>", "<|yue|>", "<|translate|>", "<|transcribe|>", "<|startoflm|>",
           "<|startofprev|>", "<|nospeech|>", "<|notimestamps|>"]
TIMESTAMPS = ["<|%.2f|>" % (i * 0.02) for i in range(51)]
FIRST_ADDED_ID = 700


def byte_characters():
    printable = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    characters = {}
    extra = 256
    for byte in range(256):
        if byte in printable:
            characters[byte] = chr(byte)
        else:
            characters[byte] = chr(extra)
            extra += 1
    return characters


# Close enough to the byte-level split for training; the tokenizer itself uses the real one.
WORDS = re.compile(r"'s|'t|'re|'ve|'m|'ll|'d| ?[^\W\d_]+| ?\d+| ?[^\s\w]+|\s+")


def train(text, merges_wanted):
    chars = byte_characters()
    words = Counter("".join(chars[b] for b in w.encode()) for w in WORDS.findall(text))
    split = {w: list(w) for w in words}
    merges = []
    for _ in range(merges_wanted):
        pairs = Counter()
        for w, count in words.items():
            symbols = split[w]
            for a, b in zip(symbols, symbols[1:]):
                pairs[(a, b)] += count
        if not pairs:
            break
        (a, b), count = max(pairs.items(), key=lambda item: (item[1], item[0]))
        if count < 2:
            break
        merges.append((a, b))
        for w in words:
            symbols = split[w]
            merged = []
            i = 0
            while i < len(symbols):
                if i + 1 < len(symbols) and symbols[i] == a and symbols[i + 1] == b:
                    merged.append(a + b)
                    i += 2
                else:
                    merged.append(symbols[i])
                    i += 1
            split[w] = merged
    return merges


def tokenizer_json(merges, as_pairs):
    chars = byte_characters()
    vocab = {chars[b]: b for b in range(256)}
    for a, b in merges:
        vocab.setdefault(a + b, len(vocab))
    written = [[a, b] if as_pairs else f"{a} {b}" for a, b in merges]
    added = []
    for i, content in enumerate(SPECIAL + TIMESTAMPS):
        added.append({"id": FIRST_ADDED_ID + i, "content": content, "single_word": False,
                      "lstrip": False, "rstrip": False, "normalized": False, "special": True})
    ids = {token["content"]: token["id"] for token in added}

    def special(name):
        return {"SpecialToken": {"id": name, "type_id": 0}}

    template = [special("<|startoftranscript|>"), special("<|notimestamps|>"),
                {"Sequence": {"id": "A", "type_id": 0}}, special("<|endoftext|>")]
    return {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                          "use_regex": True},
        "post_processor": {
            "type": "TemplateProcessing", "single": template,
            "pair": template[:-1] + [{"Sequence": {"id": "B", "type_id": 1}}, template[-1]],
            "special_tokens": {name: {"id": name, "ids": [ids[name]], "tokens": [name]}
                               for name in ("<|startoftranscript|>", "<|notimestamps|>",
                                            "<|endoftext|>")}},
        "decoder": {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True,
                    "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None,
                  "continuing_subword_prefix": "", "end_of_word_suffix": "", "fuse_unk": False,
                  "byte_fallback": False, "vocab": vocab, "merges": written},
    }


def test_strings(count, seed):
    rng = random.Random(seed)
    words = SAMPLE.split(" ") + SPECIAL + TIMESTAMPS[:5] + ["", " ", "  ", "\n", "'s", "'S"]
    alphabet = SAMPLE + "<|>" + "\u00e9\u0301\u200d\ufeff\U0001F600\u3000\t\r"
    strings = [line for line in SAMPLE.splitlines() if line]
    while len(strings) < count:
        if rng.random() < 0.5:
            parts = [rng.choice(words) for _ in range(rng.randint(1, 12))]
            strings.append(rng.choice(["", " "]).join(parts))
        else:
            strings.append("".join(rng.choice(alphabet) for _ in range(rng.randint(0, 30))))
    return strings


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    merges = train(SAMPLE * 3, 400)
    for folder, as_pairs in ((out, False), (out / "pairs", True)):
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "tokenizer.json").write_text(
            json.dumps(tokenizer_json(merges, as_pairs), ensure_ascii=False, indent=1),
            encoding="utf-8")
        (folder / "tokenizer_config.json").write_text(
            json.dumps({"tokenizer_class": "WhisperTokenizer",
                        "clean_up_tokenization_spaces": False, "bos_token": "<|endoftext|>",
                        "eos_token": "<|endoftext|>"}), encoding="utf-8")
    (out / "strings.json").write_text(json.dumps(test_strings(2000, 25), ensure_ascii=False),
                                      encoding="utf-8")


if __name__ == "__main__":
    main()
