#!/usr/bin/python3
"""Tiny models of the voice-cloning engine's repository, with its exact file names, feature
names, shapes and types, for tests that run a synthesis through ONNX Runtime.

usage: make_luxtts_test_models.py OUTPUT_FOLDER LEXICON

OUTPUT_FOLDER receives the repository's layout: gpu/ and ane/ (TextEncoder.mlmodelc,
FmDecoder.mlmodelc), vocoder/ (Vocoder282.mlmodelc, Vocoder555.mlmodelc), tokens.txt (the pad
"_", space, punctuation and every symbol of the lexicon LEXICON, a raw DEFLATE stream) and
config.json. The models compute simple functions of every input:
  TextEncoder  tokens [1,256] int32, padding_mask [1,256] -> token_embeds [1,256,100]: a seeded
               embedding table row per id, zero on padded slots
  FmDecoder    t, x, text_condition, speech_condition, guidance_scale, padding_mask -> v
               [1,1024,100] = text_condition + 0.1 guidance_scale speech_condition - x + t
  VocoderB     mel [1,100,B] -> audio [1,512 B]: a tone per frame whose loudness follows the
               frame's mean log-mel
"""
import json
import os
import sys
import zlib

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

TOKENS, FRAMES, DIM = 256, 1024, 100


def vocabulary(lexicon_path):
    with open(lexicon_path, "rb") as source:
        text = zlib.decompress(source.read(), -15).decode("utf-8")
    symbols = set()
    for line in text.split("\n"):
        for field in line.split("\t")[1:]:
            symbols.update(field)
    ordered = ["_", " "] + list(",.;:!?-") + sorted(symbols - set("_ ,.;:!?-\t"))
    return ordered


def text_encoder(vocab_size):
    table = np.random.default_rng(11).standard_normal((vocab_size, DIM)).astype(np.float32) * 0.5
    nodes = [
        helper.make_node("Cast", ["tokens"], ["ids"], to=TensorProto.INT64),
        helper.make_node("Gather", ["table", "ids"], ["rows"]),
        helper.make_node("Sub", ["one", "padding_mask"], ["keep"]),
        helper.make_node("Unsqueeze", ["keep", "last_axis"], ["keep3"]),
        helper.make_node("Mul", ["rows", "keep3"], ["token_embeds"]),
    ]
    return helper.make_graph(
        nodes, "text_encoder",
        [tensor("tokens", TensorProto.INT32, [1, TOKENS]),
         tensor("padding_mask", TensorProto.FLOAT, [1, TOKENS])],
        [tensor("token_embeds", TensorProto.FLOAT, [1, TOKENS, DIM])],
        initializer=[const("table", table, np.float32), const("one", [1.0], np.float32),
                     const("last_axis", [2], np.int64)])


def fm_decoder():
    nodes = [
        helper.make_node("Mul", ["speech_condition", "guidance_scale"], ["guided"]),
        helper.make_node("Mul", ["guided", "tenth"], ["guided_scaled"]),
        helper.make_node("Add", ["text_condition", "guided_scaled"], ["target"]),
        helper.make_node("Sub", ["target", "x"], ["toward"]),
        helper.make_node("Add", ["toward", "t"], ["moved"]),
        helper.make_node("Sub", ["one", "padding_mask"], ["keep"]),
        helper.make_node("Unsqueeze", ["keep", "last_axis"], ["keep3"]),
        helper.make_node("Mul", ["moved", "keep3"], ["v"]),
    ]
    frames = [1, FRAMES, DIM]
    return helper.make_graph(
        nodes, "fm_decoder",
        [tensor("t", TensorProto.FLOAT, [1]), tensor("x", TensorProto.FLOAT, frames),
         tensor("text_condition", TensorProto.FLOAT, frames),
         tensor("speech_condition", TensorProto.FLOAT, frames),
         tensor("guidance_scale", TensorProto.FLOAT, [1]),
         tensor("padding_mask", TensorProto.FLOAT, [1, FRAMES])],
        [tensor("v", TensorProto.FLOAT, frames)],
        initializer=[const("tenth", [0.1], np.float32), const("one", [1.0], np.float32),
                     const("last_axis", [2], np.int64)])


def vocoder(bucket):
    tone = (np.sin(np.arange(512) * 2 * np.pi * 220 / 48000) * 0.5).astype(np.float32)
    nodes = [
        helper.make_node("ReduceMean", ["mel"], ["level"], axes=[1], keepdims=0),
        helper.make_node("Add", ["level", "offset"], ["shifted"]),
        helper.make_node("Sigmoid", ["shifted"], ["gain"]),
        helper.make_node("Unsqueeze", ["gain", "last_axis"], ["gain3"]),
        helper.make_node("Mul", ["gain3", "tone"], ["frames"]),
        helper.make_node("Reshape", ["frames", "audio_shape"], ["audio"]),
    ]
    return helper.make_graph(
        nodes, "vocoder%d" % bucket,
        [tensor("mel", TensorProto.FLOAT, [1, DIM, bucket])],
        [tensor("audio", TensorProto.FLOAT, [1, bucket * 512])],
        initializer=[const("offset", [8.0], np.float32), const("last_axis", [2], np.int64),
                     const("tone", tone.reshape(1, 1, 512), np.float32),
                     const("audio_shape", [1, bucket * 512], np.int64)])


def main():
    out, lexicon = sys.argv[1], sys.argv[2]
    symbols = vocabulary(lexicon)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "tokens.txt"), "w", encoding="utf-8") as target:
        for index, symbol in enumerate(symbols):
            target.write("%s\t%d\n" % (symbol, index))
    with open(os.path.join(out, "config.json"), "w") as target:
        json.dump({"sample_rate": 48000, "feat_dim": DIM}, target)
    for variant in ("gpu", "ane"):
        folder = os.path.join(out, variant)
        os.makedirs(folder, exist_ok=True)
        save(folder, "TextEncoder", text_encoder(len(symbols)))
        save(folder, "FmDecoder", fm_decoder())
    vocoders = os.path.join(out, "vocoder")
    os.makedirs(vocoders, exist_ok=True)
    for bucket in (282, 555):
        save(vocoders, "Vocoder%d" % bucket, vocoder(bucket))


if __name__ == "__main__":
    main()
