"""Tiny ONNX stand-ins for Supertonic-3's four models, laid out as the model hub holds them.

    python3 tools/engine/supertonic3/make_supertonic3_test_models.py OUT

OUT/supertonic-3 receives, with the engine's exact feature names:

- DurationPredictor.mlmodelc: "text_ids" int32 [1, 128], "text_mask" float32 [1, 1, 128],
  "style_dp" float32 [1, 8, 16] -> "duration" float32 [1]: 0.1 s times the mean of the style
  for every position of the mask, so a longer text or a heavier voice speaks longer;
- TextEncoder.mlmodelc: the same ids and mask, "style_ttl" float32 [1, 50, 256] -> "text_emb"
  float32 [1, 256, 128]: the mask times the style's mean;
- VectorEstimator.mlmodelc (dynamic length "T") and, in VectorEstimatorVariants/, the dynamic
  "VectorEstimator_int8" and the bucketed "VectorEstimator_L{128,256,512}_int8": "noisy_latent"
  [1, 144, T], "text_emb", "style_ttl", "latent_mask" [1, 1, T], "text_mask", "current_step"
  [1], "total_step" [1] -> "denoised_latent" [1, 144, T] = (noisy_latent + 1 / total_step) x
  latent_mask, so after all steps the masked latent has grown by one;
- Vocoder.mlmodelc: "latent" [1, 144, T] -> "wav" [1, 3072 T]: each frame's channel mean held
  for its 3072 samples;
- tts.json (the published defaults), unicode_indexer.json (code point c -> c mod 997, for every
  code point below U+1200, so Hangul jamo have ids) and voice_styles/M1.json and F1.json (every
  value 0.5 and 0.8)."""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

ROW = 128
CHANNELS = 144
FRAME = 3072


def text_inputs():
    return [tensor("text_ids", TensorProto.INT32, [1, ROW]),
            tensor("text_mask", TensorProto.FLOAT, [1, 1, ROW])]


def duration_predictor(folder):
    nodes = [
        helper.make_node("ReduceSum", ["text_mask", "mask_axes"], ["length"], keepdims=0),
        helper.make_node("ReduceMean", ["style_dp"], ["weight"], axes=[1, 2], keepdims=0),
        helper.make_node("Mul", ["length", "weight"], ["weighted"]),
        helper.make_node("Mul", ["weighted", "seconds"], ["duration"]),
    ]
    graph = helper.make_graph(
        nodes, "duration_predictor",
        text_inputs() + [tensor("style_dp", TensorProto.FLOAT, [1, 8, 16])],
        [tensor("duration", TensorProto.FLOAT, [1])],
        initializer=[const("seconds", [0.1], np.float32), const("mask_axes", [1, 2], np.int64)])
    save(folder, "DurationPredictor", graph)


def text_encoder(folder):
    nodes = [
        helper.make_node("ReduceMean", ["style_ttl"], ["weight"], axes=[1, 2], keepdims=1),
        helper.make_node("Mul", ["text_mask", "weight"], ["weighted"]),
        helper.make_node("Expand", ["weighted", "embedding_shape"], ["text_emb"]),
    ]
    graph = helper.make_graph(
        nodes, "text_encoder",
        text_inputs() + [tensor("style_ttl", TensorProto.FLOAT, [1, 50, 256])],
        [tensor("text_emb", TensorProto.FLOAT, [1, 256, ROW])],
        initializer=[const("embedding_shape", [1, 256, ROW], np.int64)])
    save(folder, "TextEncoder", graph)


def vector_estimator(folder, name, length):
    nodes = [
        helper.make_node("Div", ["one", "total_step"], ["increment"]),
        helper.make_node("Add", ["noisy_latent", "increment"], ["raised"]),
        helper.make_node("Mul", ["raised", "latent_mask"], ["denoised_latent"]),
    ]
    inputs = [
        tensor("noisy_latent", TensorProto.FLOAT, [1, CHANNELS, length]),
        tensor("text_emb", TensorProto.FLOAT, [1, 256, ROW]),
        tensor("style_ttl", TensorProto.FLOAT, [1, 50, 256]),
        tensor("latent_mask", TensorProto.FLOAT, [1, 1, length]),
        tensor("text_mask", TensorProto.FLOAT, [1, 1, ROW]),
        tensor("current_step", TensorProto.FLOAT, [1]),
        tensor("total_step", TensorProto.FLOAT, [1]),
    ]
    graph = helper.make_graph(
        nodes, "vector_estimator", inputs,
        [tensor("denoised_latent", TensorProto.FLOAT, [1, CHANNELS, length])],
        initializer=[const("one", [1.0], np.float32)])
    save(folder, name, graph)


def vocoder(folder):
    nodes = [
        helper.make_node("ReduceMean", ["latent"], ["mean"], axes=[1], keepdims=0),
        helper.make_node("Unsqueeze", ["mean", "last_axis"], ["column"]),
        helper.make_node("Tile", ["column", "repeats"], ["held"]),
        helper.make_node("Reshape", ["held", "flat"], ["wav"]),
    ]
    graph = helper.make_graph(
        nodes, "vocoder", [tensor("latent", TensorProto.FLOAT, [1, CHANNELS, "T"])],
        [tensor("wav", TensorProto.FLOAT, [1, "S"])],
        initializer=[const("last_axis", [2], np.int64), const("repeats", [1, 1, FRAME], np.int64),
                     const("flat", [1, -1], np.int64)])
    save(folder, "Vocoder", graph)


def voice(value):
    return {"style_ttl": {"data": np.full((1, 50, 256), value).tolist(), "dims": [1, 50, 256],
                          "type": "float32"},
            "style_dp": {"data": np.full((1, 8, 16), value).tolist(), "dims": [1, 8, 16],
                         "type": "float32"}}


def main():
    root = os.path.join(sys.argv[1], "supertonic-3")
    variants = os.path.join(root, "VectorEstimatorVariants")
    os.makedirs(os.path.join(root, "voice_styles"), exist_ok=True)
    duration_predictor(root)
    text_encoder(root)
    vocoder(root)
    vector_estimator(root, "VectorEstimator", "T")
    os.makedirs(variants, exist_ok=True)
    vector_estimator(variants, "VectorEstimator_int8", "T")
    for bucket in (128, 256, 512):
        vector_estimator(variants, "VectorEstimator_L%d_int8" % bucket, bucket)
    with open(os.path.join(root, "tts.json"), "w") as out:
        json.dump({"ae": {"sample_rate": 44100, "base_chunk_size": 512},
                   "ttl": {"chunk_compress_factor": 6, "latent_dim": 24}}, out)
    with open(os.path.join(root, "unicode_indexer.json"), "w") as out:
        json.dump([c % 997 for c in range(0x1200)], out)
    for name, value in (("M1", 0.5), ("F1", 0.8)):
        with open(os.path.join(root, "voice_styles", name + ".json"), "w") as out:
            json.dump(voice(value), out)


if __name__ == "__main__":
    main()
