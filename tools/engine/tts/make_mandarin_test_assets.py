#!/usr/bin/python3
"""Makes the Mandarin front end's test assets from Debian's Unicode and jieba packages.

Usage: make_mandarin_test_assets.py OUTPUT_FOLDER UCONV

OUTPUT_FOLDER/assets holds what the Mandarin asset download brings:
  pinyin_single.bin     every ideograph of Unihan with a reading: kMandarin first, then the
                        other readings of kXHC1983, tone-marked
  pinyin_phrases.bin    the words of jieba's dict.txt of two to four ideographs seen at least
                        MIN_PHRASE_COUNT times, read by ICU's Han-Latin transform
  jieba_hmm_*.bin       jieba's finalseg probabilities as little-endian float32
OUTPUT_FOLDER/float32 and OUTPUT_FOLDER/float16 hold the polyphone model's folder (g2pw.mlmodelc,
vocab.txt, POLYPHONIC_CHARS.txt); the two differ only in the type of "logits".
OUTPUT_FOLDER/polyphone_pinyin.txt pairs each zhuyin label with the pinyin it was made from.
OUTPUT_FOLDER/jieba_cut.txt holds random runs and jieba's own HMM cut of them, computed on the
float32-rounded tables, one "run<TAB>word word ..." per line.

The polyphone catalogue lists the characters of jieba's HMM tables that Unihan gives two or more
readings, with the bopomofo ICU's Latin-Bopomofo transform writes for each (readings it cannot
write as one zhuyin syllable are left out). The model reads the
token at "target_position" and answers one-hot logits for the reading a table gives that token:
the last of the character's readings in Unihan order, so its choice differs from the dictionary's
default and a test sees which one won.

Needs Debian's unicode-data, python3-jieba, icu-devtools (uconv), python3-onnx, python3-numpy.
"""

import bz2
import json
import os
import random
import struct
import subprocess
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
MIN_PHRASE_COUNT = 200
WINDOW = 512
STATES = "BMES"
RUNS = 3000


def unihan_readings():
    mandarin, xhc = {}, {}
    with bz2.open(UNIHAN_READINGS, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            character = chr(int(code[2:], 16))
            if field == "kMandarin":
                mandarin[character] = value.split()
            elif field == "kXHC1983":
                xhc[character] = [entry.split(":", 1)[1] for entry in value.split()]
    readings = {}
    for character in set(mandarin) | set(xhc):
        ordered = []
        for reading in mandarin.get(character, []) + xhc.get(character, []):
            if reading not in ordered:
                ordered.append(reading)
        readings[character] = ordered
    return readings


def readings_record(readings):
    out = bytearray([len(readings)])
    for reading in readings:
        data = reading.encode("utf-8")
        out += bytes([len(data)]) + data
    return out


def write_singles(path, readings):
    with open(path, "wb") as out:
        for character in sorted(readings):
            out.write(struct.pack("<I", ord(character)) + readings_record(readings[character][:255]))


def is_ideograph(character):
    return 0x4E00 <= ord(character) <= 0x9FFF


def transliterate(uconv, words, transform):
    done = subprocess.run([uconv, "-f", "utf-8", "-t", "utf-8", "-x", transform],
                          input="\n".join(words) + "\n", capture_output=True, text=True,
                          check=True)
    return done.stdout.split("\n")[: len(words)]


def write_phrases(path, uconv, jieba_folder):
    words = []
    with open(os.path.join(jieba_folder, "dict.txt"), encoding="utf-8") as lines:
        for line in lines:
            word, count = line.split()[:2]
            if 2 <= len(word) <= 4 and int(count) >= MIN_PHRASE_COUNT and all(
                    is_ideograph(c) for c in word):
                words.append(word)
    latin = transliterate(uconv, words, "Han-Latin")
    with open(path, "wb") as out:
        for word, reading in zip(words, latin):
            syllables = reading.split()
            if len(syllables) != len(word):
                continue
            key = word.encode("utf-8")
            out.write(struct.pack("<H", len(key)) + key + readings_record(syllables))


def float32(value):
    # jieba's "impossible" -3.14e100 becomes -inf, as the reader expects.
    with np.errstate(over="ignore"):
        return float(np.float32(value))


def jieba_tables():
    from jieba.finalseg import prob_emit, prob_start, prob_trans  # noqa: E402

    start = {s: float32(prob_start.P[s]) for s in STATES}
    trans = {s: {t: float32(prob_trans.P[s].get(t, -np.inf)) for t in STATES} for s in STATES}
    emit = {s: {c: float32(p) for c, p in prob_emit.P[s].items()} for s in STATES}
    return start, trans, emit


def write_jieba_tables(folder, start, trans, emit):
    with open(os.path.join(folder, "jieba_hmm_start.bin"), "wb") as out:
        out.write(struct.pack("<4f", *[start[s] for s in STATES]))
    with open(os.path.join(folder, "jieba_hmm_trans.bin"), "wb") as out:
        out.write(struct.pack("<16f", *[trans[s][t] for s in STATES for t in STATES]))
    characters = sorted(set().union(*[emit[s].keys() for s in STATES]), key=ord)
    with open(os.path.join(folder, "jieba_hmm_emit.bin"), "wb") as out:
        for character in characters:
            scores = [emit[s].get(character, -3.14e38) for s in STATES]
            out.write(struct.pack("<I4f", ord(character), *scores))
    return [c for c in characters if all(c in emit[s] for s in STATES)]


def write_jieba_reference(path, full_characters, start, trans, emit):
    from jieba import finalseg  # noqa: E402

    finalseg.start_P, finalseg.trans_P, finalseg.emit_P = start, trans, emit
    cut = getattr(finalseg, "__cut")
    generator = random.Random(20261217)
    pool = sorted(c for c in full_characters if is_ideograph(c))
    with open(path, "w", encoding="utf-8") as out:
        for _ in range(RUNS):
            run = "".join(generator.choice(pool) for _ in range(generator.randint(2, 12)))
            out.write(run + "\t" + " ".join(cut(run)) + "\n")


def is_zhuyin_syllable(label):
    """Letters of the bopomofo block with at most a tone mark after them or a light-tone dot
    before them: ICU writes the interjections it has no letters for (hng) as something else."""
    letters = label[1:] if label.startswith("\u02d9") else label
    if letters and letters[-1] in "\u02ca\u02c7\u02cb\u02d9":
        letters = letters[:-1]
    return bool(letters) and all(0x3105 <= ord(c) <= 0x312F for c in letters)


def polyphones(readings, hmm_characters, uconv):
    candidates = [c for c in hmm_characters if is_ideograph(c) and len(readings.get(c, [])) > 1]
    pinyin = sorted({r for c in candidates for r in readings[c]})
    zhuyin = {p: z for p, z in zip(pinyin, transliterate(uconv, pinyin, "Latin-Bopomofo"))
              if is_zhuyin_syllable(z)}
    catalogue = []
    for character in sorted(candidates, key=ord):
        labels = list(dict.fromkeys(zhuyin[r] for r in readings[character] if r in zhuyin))
        if len(labels) > 1:
            catalogue.append((character, labels))
    return catalogue, zhuyin


def save_model(folder, graph):
    bundle = os.path.join(folder, "g2pw.mlmodelc")
    os.makedirs(bundle, exist_ok=True)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="sayl-g2pw-test-model")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(bundle, "model.onnx"))
    with open(os.path.join(bundle, "coremldata.bin"), "w") as out:
        json.dump({"metadata": {"author": "Sayl tests", "description": "Tiny g2pW",
                                "license": "MIT", "version": "1.0"}}, out, indent=2)


def write_g2pw(folder, catalogue, logits_type):
    os.makedirs(folder, exist_ok=True)
    vocabulary = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"] + [c for c, _ in catalogue]
    with open(os.path.join(folder, "vocab.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(vocabulary) + "\n")
    with open(os.path.join(folder, "POLYPHONIC_CHARS.txt"), "w", encoding="utf-8") as out:
        for character, labels in catalogue:
            for label in labels:
                out.write(character + "\t" + label + "\n")
    labels = sorted({label for _, character_labels in catalogue for label in character_labels})
    index = {label: i for i, label in enumerate(labels)}
    # Token id -> the label the model answers for it; ids without a polyphone answer label 0.
    answer = np.zeros(len(vocabulary), dtype=np.int64)
    for offset, (_, character_labels) in enumerate(catalogue):
        answer[5 + offset] = index[character_labels[-1]]
    window = [1, WINDOW]
    nodes = [
        helper.make_node("Cast", ["target_position"], ["target64"], to=TensorProto.INT64),
        helper.make_node("Cast", ["input_ids"], ["ids64"], to=TensorProto.INT64),
        helper.make_node("Gather", ["ids64", "target64"], ["token"], axis=1),
        helper.make_node("Gather", ["answers", "token"], ["label"], axis=0),
        helper.make_node("OneHot", ["label", "depth", "values"], ["hot"], axis=-1),
        helper.make_node("Reshape", ["hot", "logits_shape"], ["logits32"]),
        helper.make_node("Cast", ["logits32"], ["logits"], to=logits_type),
    ]
    graph = helper.make_graph(
        nodes, "g2pw",
        [helper.make_tensor_value_info("input_ids", TensorProto.INT32, window),
         helper.make_tensor_value_info("attention_mask", TensorProto.INT32, window),
         helper.make_tensor_value_info("token_type_ids", TensorProto.INT32, window),
         helper.make_tensor_value_info("target_position", TensorProto.INT32, [1])],
        [helper.make_tensor_value_info("logits", logits_type, [1, len(labels)])],
        [numpy_helper.from_array(answer, "answers"),
         numpy_helper.from_array(np.array(len(labels), dtype=np.int64), "depth"),
         numpy_helper.from_array(np.array([-4.0, 4.0], dtype=np.float32), "values"),
         numpy_helper.from_array(np.array([1, len(labels)], dtype=np.int64), "logits_shape")])
    save_model(folder, graph)


def main(output, uconv):
    import jieba  # noqa: E402

    jieba_folder = os.path.dirname(jieba.__file__)
    assets = os.path.join(output, "assets")
    os.makedirs(assets, exist_ok=True)
    readings = unihan_readings()
    write_singles(os.path.join(assets, "pinyin_single.bin"), readings)
    write_phrases(os.path.join(assets, "pinyin_phrases.bin"), uconv, jieba_folder)
    start, trans, emit = jieba_tables()
    full = write_jieba_tables(assets, start, trans, emit)
    write_jieba_reference(os.path.join(output, "jieba_cut.txt"), full, start, trans, emit)
    catalogue, zhuyin = polyphones(readings, full, uconv)
    write_g2pw(os.path.join(output, "float32"), catalogue, TensorProto.FLOAT)
    write_g2pw(os.path.join(output, "float16"), catalogue, TensorProto.FLOAT16)
    with open(os.path.join(output, "polyphone_pinyin.txt"), "w", encoding="utf-8") as out:
        for pinyin, label in sorted(zhuyin.items()):
            out.write(label + "\t" + pinyin + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
