#!/usr/bin/python3
"""Tiny Whisper-shaped model folders in the real vocabulary layouts, each with a tokenizer.json
that puts the special tokens at their real ids.

Usage: make_whisper_layout_models.py OUTPUT_FOLDER

  multilingual  51865 ids, 80 mels, with TextDecoderContextPrefill
  english       51864 ids (the English-only layout: every special token one lower), 80 mels,
                no prefill model
  v3            51866 ids (a hundredth language, "yue"), 128 mels, with the prefill model

The models are those of make_whisper_test_models.py over the layout's ids: sound reads
" hello world" and the 2 s timestamp, silence the end token at once; the multilingual layouts'
decoder names German for the start token alone. The tokenizer is byte-level BPE whose merges
spell " hello" and " world"; the other text ids are fillers never produced.

Needs Debian's python3-onnx and python3-numpy."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_whisper_test_models as models  # noqa: E402

LANGUAGES = (
    "en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th "
    "ur hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr "
    "pa si km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt "
    "haw ln ha ba jw su").split()
LAYOUTS = {
    "multilingual": {"text": 50257, "languages": LANGUAGES, "mels": 80, "prefill": True},
    "english": {"text": 50256, "languages": LANGUAGES, "mels": 80, "prefill": False},
    "v3": {"text": 50257, "languages": LANGUAGES + ["yue"], "mels": 128, "prefill": True},
}
WORDS = ("hello", "world")


def byte_map():
    """The byte-level tokenizers' character for each byte: printable Latin-1 stands for itself,
    the other bytes take the characters from U+0100 on, in byte order."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1))
                 + list(range(ord("®"), ord("ÿ") + 1)))
    chars = {b: chr(b) for b in printable}
    extra = 0
    for b in range(256):
        if b not in chars:
            chars[b] = chr(256 + extra)
            extra += 1
    return chars


def byte_characters():
    return sorted(byte_map().values())


def special_tokens(layout):
    names = ["<|endoftext|>", "<|startoftranscript|>"]
    names += ["<|%s|>" % code for code in layout["languages"]]
    names += ["<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>",
              "<|nospeech|>" if len(layout["languages"]) > 99 else "<|nocaptions|>",
              "<|notimestamps|>"]
    names += ["<|%.2f|>" % (i * 0.02) for i in range(1501)]
    return names


def added_tokens(layout):
    """The layout's special tokens as tokenizer.json's added tokens, from its first special id."""
    return [{"id": layout["text"] + i, "content": name, "single_word": False, "lstrip": False,
             "rstrip": False, "normalized": False, "special": True}
            for i, name in enumerate(special_tokens(layout))]


def tokenizer_document(vocab, merges, added):
    """A byte-level BPE tokenizer.json over the vocabulary, merges and added tokens."""
    return {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                          "use_regex": True},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True,
                    "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None,
                  "continuing_subword_prefix": "", "end_of_word_suffix": "", "fuse_unk": False,
                  "byte_fallback": False, "vocab": vocab, "merges": merges},
    }


def tokenizer(layout):
    vocab = {c: i for i, c in enumerate(byte_characters())}
    merges = []
    for word in WORDS:
        piece = "Ġ"
        for letter in word:
            merges.append(piece + " " + letter)
            piece += letter
            vocab.setdefault(piece, len(vocab))
    for i in range(len(vocab), layout["text"]):
        vocab["filler%d" % i] = i
    added = added_tokens(layout)
    document = tokenizer_document(vocab, merges, added)
    return document, {token["content"]: token["id"] for token in added}, vocab


def make(folder, layout):
    os.makedirs(folder, exist_ok=True)
    document, ids, vocab = tokenizer(layout)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(document, out, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w", encoding="utf-8") as out:
        json.dump({"tokenizer_class": "WhisperTokenizer"}, out)
    size = layout["text"] + len(ids)
    multilingual = layout["prefill"]
    tables = models.decoder_tables(
        end=ids["<|endoftext|>"], text=[vocab["Ġ" + word] for word in WORDS],
        time_begin=ids["<|0.00|>"], filler=vocab["f"], prompt=3 if multilingual else 1,
        detected=ids["<|de|>"] if multilingual else None)
    models.save(folder, "MelSpectrogram", models.mel_graph(layout["mels"]))
    models.save(folder, "AudioEncoder", models.encoder_graph(layout["mels"]))
    models.save(folder, "TextDecoder", models.decoder_graph(size, tables))
    if layout["prefill"]:
        models.save(folder, "TextDecoderContextPrefill", models.prefill_graph(
            ids["<|startoftranscript|>"], ids["<|translate|>"], ids["<|transcribe|>"]))
    return size


def main():
    out = sys.argv[1]
    for name, layout in LAYOUTS.items():
        make(os.path.join(out, name), layout)


if __name__ == "__main__":
    main()
