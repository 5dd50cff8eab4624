"""Tiny ONNX stand-ins for the Inflect models, laid out as the model hub holds them.

    python3 tools/engine/inflect/make_inflect_test_models.py OUT

OUT/inflect-v2-coreml/micro (C = 192) and OUT/inflect-v2-coreml/nano (C = 128) each receive,
with the engine's exact feature names, shapes and types:

- encoder.mlmodelc: "tokens" int32 [1, 512] and "x_mask" float32 [1, 1, 512] ->
  "m_p" float32 [1, C, 512] = (mean[id] + 0.001 c) x_mask, "logs_p" float32 [1, C, 512] =
  ln 0.1 everywhere, "logw" float32 [1, 1, 512] = the log duration of each id, steered by a
  table so that tests know every symbol's frames:
    the blank (id 0) 1 frame, any other symbol 1 + id mod 3 frames, except
    "↓" (169) exp(logw) = infinity, "↑" (170) NaN, "→" (171) 64 frames, "↗" (172) 0 frames;
  mean[id] = 0.002 id - 0.1;
- synthesizer_fN.mlmodelc for N in 256, 384, 512, 640, 768, 896, 1024, 2048: "z_p" float32
  [1, C, N] and "y_mask" float32 [1, 1, N] -> "audio" float32 [1, 256 N]: each frame's channel
  mean times its mask, held for the frame's 256 samples."""

import math
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

TOKENS = 512
SYMBOLS = 178
HOP = 256
BUCKETS = (256, 384, 512, 640, 768, 896, 1024, 2048)
CHANNELS = {"micro": 192, "nano": 128}
INFINITE, NAN, LONG, SILENT = 169, 170, 171, 172


def frames_of(symbol):
    if symbol == 0:
        return 1
    if symbol == LONG:
        return 64
    return 1 + symbol % 3


def log_durations():
    table = []
    for symbol in range(SYMBOLS):
        if symbol == INFINITE:
            table.append(200.0)
        elif symbol == NAN:
            table.append(float("nan"))
        elif symbol == SILENT:
            table.append(float("-inf"))
        else:
            # A little below the whole count, so that the ceiling lands on it.
            table.append(math.log(frames_of(symbol)) - 0.001)
    return table


def encoder(folder, channels):
    nodes = [
        helper.make_node("Cast", ["tokens"], ["ids"], to=TensorProto.INT64),
        helper.make_node("Gather", ["duration_table", "ids"], ["durations"]),
        helper.make_node("Unsqueeze", ["durations", "axis_one"], ["logw"]),
        helper.make_node("Gather", ["mean_table", "ids"], ["means"]),
        helper.make_node("Unsqueeze", ["means", "axis_one"], ["means_row"]),
        helper.make_node("Add", ["means_row", "channel_offsets"], ["prior"]),
        helper.make_node("Mul", ["prior", "x_mask"], ["m_p"]),
        helper.make_node("Expand", ["log_deviation", "prior_shape"], ["logs_p"]),
    ]
    initializers = [
        const("duration_table", log_durations(), np.float32),
        const("mean_table", [0.002 * symbol - 0.1 for symbol in range(SYMBOLS)], np.float32),
        const("axis_one", [1], np.int64),
        const("channel_offsets", np.arange(channels).reshape(1, channels, 1) * 0.001, np.float32),
        const("log_deviation", [[[math.log(0.1)]]], np.float32),
        const("prior_shape", [1, channels, TOKENS], np.int64),
    ]
    graph = helper.make_graph(
        nodes, "encoder",
        [tensor("tokens", TensorProto.INT32, [1, TOKENS]),
         tensor("x_mask", TensorProto.FLOAT, [1, 1, TOKENS])],
        [tensor("m_p", TensorProto.FLOAT, [1, channels, TOKENS]),
         tensor("logs_p", TensorProto.FLOAT, [1, channels, TOKENS]),
         tensor("logw", TensorProto.FLOAT, [1, 1, TOKENS])],
        initializer=initializers)
    save(folder, "encoder", graph)


def synthesizer(folder, channels, frames):
    nodes = [
        helper.make_node("ReduceMean", ["z_p"], ["mean"], axes=[1], keepdims=1),
        helper.make_node("Mul", ["mean", "y_mask"], ["masked"]),
        helper.make_node("Unsqueeze", ["masked", "last_axis"], ["column"]),
        helper.make_node("Tile", ["column", "repeats"], ["held"]),
        helper.make_node("Reshape", ["held", "flat"], ["audio"]),
    ]
    graph = helper.make_graph(
        nodes, "synthesizer",
        [tensor("z_p", TensorProto.FLOAT, [1, channels, frames]),
         tensor("y_mask", TensorProto.FLOAT, [1, 1, frames])],
        [tensor("audio", TensorProto.FLOAT, [1, HOP * frames])],
        initializer=[const("last_axis", [3], np.int64),
                     const("repeats", [1, 1, 1, HOP], np.int64),
                     const("flat", [1, -1], np.int64)])
    save(folder, "synthesizer_f%d" % frames, graph)


def main():
    for variant, channels in CHANNELS.items():
        folder = os.path.join(sys.argv[1], "inflect-v2-coreml", variant)
        os.makedirs(folder, exist_ok=True)
        encoder(folder, channels)
        for frames in BUCKETS:
            synthesizer(folder, channels, frames)


if __name__ == "__main__":
    main()
