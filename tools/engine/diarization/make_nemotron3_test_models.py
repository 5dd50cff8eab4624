"""A tiny ONNX stand-in for a monolithic Nemotron 3 diarization model, with the real feature names
and the small geometry of the engine's tests (2 speakers, 16-value embeddings, model frames of 2
mel frames of 16 bands, 2 outputs per model frame, windows of 3 + 1 model frames, a FIFO of 4 and
a cache of 6: 14 packed frames).

    python3 tools/engine/diarization/make_nemotron3_test_models.py OUT

OUT/flat/small.mlmodelc and OUT/package/small.mlpackage hold the model; both folders also hold
learnable_sil_emb.bin (16 float32 values). The model pre-encodes each model frame of the chunk by
a fixed projection, and a speaker's probability for each of the packed frames (cache, FIFO,
chunk, in their fixed places) is the sigmoid of a fixed weighting of its embedding; the 10 ms
outputs repeat each frame."""

import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

S, E, SUB, MEL, U = 2, 16, 2, 16, 2
W, CACHE, FIFO = 4, 6, 4
P = CACHE + FIFO + W


def graph():
    rng = np.random.default_rng(3)
    nodes = [
        helper.make_node("Reshape", ["chunk", "frame_shape"], ["framed"]),
        helper.make_node("MatMul", ["framed", "projection"], ["chunk_pre_encode_embs"]),
        helper.make_node("Concat", ["spkcache", "fifo", "chunk_pre_encode_embs"], ["sequence"],
                         axis=1),
        helper.make_node("MatMul", ["sequence", "weights"], ["logits"]),
        helper.make_node("Sigmoid", ["logits"], ["probabilities"]),
        helper.make_node("Cast", ["chunk_lengths"], ["chunk_length_f"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["spkcache_lengths"], ["cache_length_f"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["fifo_lengths"], ["fifo_length_f"], to=TensorProto.FLOAT),
        helper.make_node("Sum", ["chunk_length_f", "cache_length_f", "fifo_length_f"],
                         ["lengths"]),
        helper.make_node("Mul", ["lengths", "zero"], ["nothing"]),
        helper.make_node("Add", ["probabilities", "nothing"], ["speaker_preds"]),
        helper.make_node("Reshape", ["speaker_preds", "frame_rows"], ["rows"]),
        helper.make_node("Tile", ["rows", "repeats"], ["repeated"]),
        helper.make_node("Reshape", ["repeated", "hires_shape"], ["speaker_preds_10ms"]),
    ]
    initializers = [
        const("frame_shape", [1, W, SUB * MEL], np.int64),
        const("projection", rng.standard_normal((SUB * MEL, E)) * 0.1, np.float32),
        const("weights", rng.standard_normal((E, S)), np.float32),
        const("zero", [0.0], np.float32),
        const("frame_rows", [1, P, 1, S], np.int64),
        const("repeats", [1, 1, U, 1], np.int64),
        const("hires_shape", [1, P * U, S], np.int64),
    ]
    inputs = [tensor("chunk", TensorProto.FLOAT, [1, W * SUB, MEL]),
              tensor("chunk_lengths", TensorProto.INT32, [1]),
              tensor("spkcache", TensorProto.FLOAT, [1, CACHE, E]),
              tensor("spkcache_lengths", TensorProto.INT32, [1]),
              tensor("fifo", TensorProto.FLOAT, [1, FIFO, E]),
              tensor("fifo_lengths", TensorProto.INT32, [1])]
    outputs = [tensor("speaker_preds", TensorProto.FLOAT, [1, P, S]),
               tensor("speaker_preds_10ms", TensorProto.FLOAT, [1, P * U, S]),
               tensor("chunk_pre_encode_embs", TensorProto.FLOAT, [1, W, E])]
    return helper.make_graph(nodes, "nemotron3_small", inputs, outputs, initializer=initializers)


def main():
    out = sys.argv[1]
    for folder, package in (("flat", False), ("package", True)):
        path = os.path.join(out, folder)
        os.makedirs(path, exist_ok=True)
        save(path, "small", graph(), package=package)
        np.full(E, -0.25, dtype="<f4").tofile(os.path.join(path, "learnable_sil_emb.bin"))


if __name__ == "__main__":
    main()
