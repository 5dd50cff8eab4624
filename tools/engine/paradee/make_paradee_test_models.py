#!/usr/bin/python3
"""Tiny models of the Paradee engine's repository, with its exact file names, feature names,
shapes and types, for tests that run a synthesis through ONNX Runtime, and numpy references of
the engine's column expansion and noise.

usage: make_paradee_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER receives:
  repository/int8 and repository/fp32: the repository's two variant folders, each with
      ParadeeText.mlmodelc, ParadeeAcoustic.mlmodelc and vocab.json. The int8 text model gives
      "d" as [1, 224, n], the fp32 one as [224, n]; otherwise they compute the same:
        ParadeeText      input_ids [1, n] int32 -> duration [1, n] = id mod 3 + 1,
                         d [1, 224, n] with d[c, k] = 0.01 id_k + 0.001 c,
                         asr_tok [1, 512, n] with asr_tok[c, k] = 0.02 id_k - 0.0002 c
        ParadeeAcoustic  en [1, 224, T], asr [1, 512, T], noise [1, 1, 600 T] -> audio [1, 600 T]:
                         sample s of frame t = 0.1 noise[s] + mean_c en[c, t] + mean_c asr[c, t]
      vocab.json maps the space, punctuation, a-z and the English phoneme symbols to ids 1...
  reference/expand.txt: cases of numpy.repeat over columns, one per line:
      rows;matrix values;durations;expected values (values separated by spaces)
  reference/noise.txt: "seed count" then the values numpy computes for the engine's noise (the
      SplitMix64 draws and Box-Muller pairs in float32), one case per line

Needs Debian's python3-onnx and python3-numpy.
"""
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

PROSODY, TEXT, SAMPLES_PER_FRAME = 224, 512, 600

SYMBOLS = (list(" ,.!?;:\u2014\u2026'\"()") + [chr(ord("a") + i) for i in range(26)] +
           list("AIOWYT") + list("\u02c8\u02cc\u0259\u026a\u025b\u00e6\u028c\u0251\u0254\u028a"
                                 "\u025c\u0279\u00f0\u03b8\u0283\u0292\u014b\u02a7\u02a4\u0261"
                                 "\u025a\u1d7b\u027e\u0294"))


def text_model(flat_prosody):
    channels_p = (np.arange(PROSODY, dtype=np.float32) * 0.001).reshape(1, PROSODY, 1)
    channels_t = (np.arange(TEXT, dtype=np.float32) * -0.0002).reshape(1, TEXT, 1)
    nodes = [
        helper.make_node("Mod", ["input_ids", "three"], ["remainder"]),
        helper.make_node("Cast", ["remainder"], ["remainder_float"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["remainder_float", "one"], ["duration"]),
        helper.make_node("Cast", ["input_ids"], ["ids"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["ids", "middle_axis"], ["ids_row"]),
        helper.make_node("Mul", ["ids_row", "hundredth"], ["ids_p"]),
        helper.make_node("Add", ["ids_p", "channels_p"], ["d_batched"]),
        helper.make_node("Mul", ["ids_row", "fiftieth"], ["ids_t"]),
        helper.make_node("Add", ["ids_t", "channels_t"], ["asr_tok"]),
    ]
    constants = [const("three", [3], np.int32), const("one", [1.0], np.float32),
                 const("middle_axis", [1], np.int64), const("hundredth", [0.01], np.float32),
                 const("fiftieth", [0.02], np.float32), const("channels_p", channels_p, np.float32),
                 const("channels_t", channels_t, np.float32)]
    if flat_prosody:
        nodes.append(helper.make_node("Squeeze", ["d_batched", "zero_axis"], ["d"]))
        constants.append(const("zero_axis", [0], np.int64))
        d_shape = [PROSODY, "n"]
    else:
        nodes.append(helper.make_node("Identity", ["d_batched"], ["d"]))
        d_shape = [1, PROSODY, "n"]
    return helper.make_graph(
        nodes, "paradee_text",
        [tensor("input_ids", TensorProto.INT32, [1, "n"])],
        [tensor("duration", TensorProto.FLOAT, [1, "n"]),
         tensor("d", TensorProto.FLOAT, d_shape),
         tensor("asr_tok", TensorProto.FLOAT, [1, TEXT, "n"])],
        initializer=constants)


def acoustic_model():
    nodes = [
        helper.make_node("ReduceMean", ["en"], ["en_mean"], axes=[1], keepdims=0),
        helper.make_node("ReduceMean", ["asr"], ["asr_mean"], axes=[1], keepdims=0),
        helper.make_node("Add", ["en_mean", "asr_mean"], ["level"]),
        helper.make_node("Reshape", ["level", "column"], ["level_column"]),
        helper.make_node("Reshape", ["noise", "frames"], ["noise_frames"]),
        helper.make_node("Mul", ["noise_frames", "tenth"], ["quiet_noise"]),
        helper.make_node("Add", ["quiet_noise", "level_column"], ["audio_frames"]),
        helper.make_node("Reshape", ["audio_frames", "row"], ["audio"]),
    ]
    return helper.make_graph(
        nodes, "paradee_acoustic",
        [tensor("en", TensorProto.FLOAT, [1, PROSODY, "T"]),
         tensor("asr", TensorProto.FLOAT, [1, TEXT, "T"]),
         tensor("noise", TensorProto.FLOAT, [1, 1, "S"])],
        [tensor("audio", TensorProto.FLOAT, [1, "S"])],
        initializer=[const("column", [-1, 1], np.int64),
                     const("frames", [-1, SAMPLES_PER_FRAME], np.int64),
                     const("row", [1, -1], np.int64), const("tenth", [0.1], np.float32)])


def write_repository(root):
    vocabulary = {symbol: index + 1 for index, symbol in enumerate(SYMBOLS)}
    for variant, flat in (("int8", False), ("fp32", True)):
        folder = os.path.join(root, "repository", variant)
        os.makedirs(folder, exist_ok=True)
        save(folder, "ParadeeText", text_model(flat))
        save(folder, "ParadeeAcoustic", acoustic_model())
        with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
            json.dump(vocabulary, out, ensure_ascii=False, indent=1)


def numbers(values):
    return " ".join(repr(float(value)) for value in values)


def write_expand_reference(folder):
    rng = np.random.default_rng(5)
    cases = [(1, [1]), (2, [3, 1, 2]), (3, [1, 1, 1, 1]), (224, [2, 5, 1, 7]), (4, [300, 2])]
    with open(os.path.join(folder, "expand.txt"), "w") as out:
        for rows, durations in cases:
            matrix = rng.standard_normal((rows, len(durations))).astype(np.float32)
            expanded = np.repeat(matrix, durations, axis=1)
            out.write("%d;%s;%s;%s\n" % (rows, numbers(matrix.ravel()),
                                         " ".join(str(d) for d in durations),
                                         numbers(expanded.ravel())))


MASK = (1 << 64) - 1


def splitmix_draws(seed, count):
    state = seed if seed != 0 else 0x9E3779B97F4A7C15
    draws = []
    for _ in range(count):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        draws.append(z ^ (z >> 31))
    return draws


def reference_noise(seed, count):
    pairs = (count + 1) // 2
    draws = np.array(splitmix_draws(seed, 2 * pairs), dtype=np.uint64)
    uniforms = ((draws >> np.uint64(40)) + np.uint64(1)).astype(np.float32) * np.float32(2.0 ** -24)
    u1, u2 = uniforms[0::2], uniforms[1::2]
    radius = np.sqrt(np.float32(-2.0) * np.log(u1))
    angle = u2 * np.float32(6.283185)
    values = np.empty(2 * pairs, dtype=np.float32)
    values[0::2] = radius * np.cos(angle)
    values[1::2] = radius * np.sin(angle)
    return values[:count]


def write_noise_reference(folder):
    with open(os.path.join(folder, "noise.txt"), "w") as out:
        for seed, count in ((0, 8), (0x9E3779B97F4A7C15, 8), (1, 1200), (2 ** 64 - 1, 7),
                            (42, 600)):
            out.write("%d %d;%s\n" % (seed, count, numbers(reference_noise(seed, count))))


def main():
    root = sys.argv[1]
    write_repository(root)
    reference = os.path.join(root, "reference")
    os.makedirs(reference, exist_ok=True)
    write_expand_reference(reference)
    write_noise_reference(reference)


if __name__ == "__main__":
    main()
