#!/usr/bin/env python3
"""Tiny models of the whole-recording diarizer and the CAM++ embedder, with the exact feature
names and shapes the engine reads, and a numpy reference of the CAM++ embedding.

Usage: make_offline_diarizer_test_models.py FOLDER

FOLDER/offline: Segmentation (audio [B, 1, 160000] -> segments [B, 200, 7]), FBank (audio
[1, 1, 160000] -> fbank_features [1, 1, 80, 998]), Embedding (fbank_features, weights [1, 589]
-> embedding [1, 256]), PldaRho (embeddings [M, 256] -> rho [M, 128]) and plda-parameters.json.
FOLDER/campplus: CamPlusPreprocessor (waveform [1, N] -> features [1, N // 160, 160]) and
CamPlusPlus (feats -> embedding [1, 192]); campplus_reference.txt holds "samples" and N values,
then "embedding" and the unit-length numpy embedding, in Python's repr.
FOLDER/campplus-packages: the same two models as source packages (.mlpackage) only.
"""
import base64
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, framing_preprocessor_graph, mean_projection_graph, save, tensor  # noqa: E402


def segmentation_graph():
    nodes = [
        helper.make_node("Reshape", ["audio", "seg_shape"], ["seg_frames"]),
        helper.make_node("Mul", ["seg_frames", "seg_frames"], ["seg_power"]),
        helper.make_node("ReduceMean", ["seg_power"], ["seg_energy"], axes=[2], keepdims=1),
        helper.make_node("MatMul", ["seg_energy", "seg_weights"], ["seg_scaled"]),
        helper.make_node("Add", ["seg_scaled", "seg_bias"], ["segments"]),
    ]
    # Loud frames are local speaker 0, quiet ones nobody; the other classes never win.
    init = [const("seg_shape", [-1, 200, 800], np.int64),
            const("seg_weights", [[-100.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0]], np.float32),
            const("seg_bias", [1.0, 0.0, -5.0, -5.0, -5.0, -5.0, -5.0], np.float32)]
    return helper.make_graph(nodes, "segmentation",
                             [tensor("audio", TensorProto.FLOAT, ["B", 1, 160000])],
                             [tensor("segments", TensorProto.FLOAT, ["B", 200, 7])], initializer=init)


def fbank_graph(rng):
    nodes = [
        helper.make_node("Slice", ["audio", "fb_start", "fb_end", "fb_axis"], ["fb_used"]),
        helper.make_node("Reshape", ["fb_used", "fb_shape"], ["fb_frames"]),
        helper.make_node("MatMul", ["fb_frames", "fb_weights"], ["fb_bins"]),
        helper.make_node("Transpose", ["fb_bins"], ["fbank_features"], perm=[0, 1, 3, 2]),
    ]
    init = [const("fb_start", [0], np.int64), const("fb_end", [998 * 160], np.int64),
            const("fb_axis", [2], np.int64), const("fb_shape", [1, 1, 998, 160], np.int64),
            const("fb_weights", rng.normal(size=(160, 80)) * 0.1, np.float32)]
    return helper.make_graph(nodes, "fbank", [tensor("audio", TensorProto.FLOAT, [1, 1, 160000])],
                             [tensor("fbank_features", TensorProto.FLOAT, [1, 1, 80, 998])],
                             initializer=init)


def embedding_graph(rng):
    nodes = [
        helper.make_node("MatMul", ["weights", "emb_spread"], ["emb_frame_weights"]),
        helper.make_node("Reshape", ["fbank_features", "emb_feature_shape"], ["emb_features"]),
        helper.make_node("Transpose", ["emb_frame_weights"], ["emb_column"], perm=[1, 0]),
        helper.make_node("MatMul", ["emb_features", "emb_column"], ["emb_pooled"]),
        helper.make_node("Transpose", ["emb_pooled"], ["emb_row"], perm=[1, 0]),
        helper.make_node("MatMul", ["emb_row", "emb_weights"], ["embedding"]),
    ]
    spread = np.zeros((589, 998), dtype=np.float32)
    for f in range(998):
        spread[min(588, f * 589 // 998), f] = 1.0
    init = [const("emb_spread", spread, np.float32),
            const("emb_feature_shape", [80, 998], np.int64),
            const("emb_weights", rng.normal(size=(80, 256)), np.float32)]
    return helper.make_graph(nodes, "embedding",
                             [tensor("fbank_features", TensorProto.FLOAT, [1, 1, 80, 998]),
                              tensor("weights", TensorProto.FLOAT, [1, 589])],
                             [tensor("embedding", TensorProto.FLOAT, [1, 256])], initializer=init)


def plda_graph(rng):
    nodes = [helper.make_node("MatMul", ["embeddings", "plda_weights"], ["rho"])]
    init = [const("plda_weights", rng.normal(size=(256, 128)) * 0.1, np.float32)]
    return helper.make_graph(nodes, "plda", [tensor("embeddings", TensorProto.FLOAT, ["M", 256])],
                             [tensor("rho", TensorProto.FLOAT, ["M", 128])], initializer=init)


def write_rows(out, rows):
    for row in rows:
        out.write(" ".join(repr(float(v)) for v in row) + "\n")


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(7)
    offline = os.path.join(folder, "offline")
    os.makedirs(offline, exist_ok=True)
    save(offline, "Segmentation", segmentation_graph())
    save(offline, "FBank", fbank_graph(rng))
    save(offline, "Embedding", embedding_graph(rng))
    save(offline, "PldaRho", plda_graph(rng))
    psi = rng.uniform(0.5, 20.0, size=128).astype("<f4")
    with open(os.path.join(offline, "plda-parameters.json"), "w", encoding="utf-8") as out:
        json.dump({"tensors": {"psi": {"data_base64": base64.b64encode(psi.tobytes()).decode()}}},
                  out)

    camp = os.path.join(folder, "campplus")
    os.makedirs(camp, exist_ok=True)
    hop, width, size = 160, 160, 192
    weights = rng.normal(size=(width, size)).astype(np.float32)
    save(camp, "CamPlusPreprocessor", framing_preprocessor_graph(hop, width))
    save(camp, "CamPlusPlus", mean_projection_graph("feats", "embedding", width, weights, "campplus"))
    packages = os.path.join(folder, "campplus-packages")
    os.makedirs(packages, exist_ok=True)
    save(packages, "CamPlusPreprocessor", framing_preprocessor_graph(hop, width), package=True)
    save(packages, "CamPlusPlus",
         mean_projection_graph("feats", "embedding", width, weights, "campplus"), package=True)
    samples = (rng.uniform(-0.5, 0.5, size=16000)).astype(np.float32)
    scaled = samples.astype(np.float64) * 32768.0
    frames = len(scaled) // hop
    framed = scaled[: frames * hop].reshape(frames, hop)
    embedding = framed.mean(axis=0) @ weights.astype(np.float64)
    embedding = embedding / max(np.linalg.norm(embedding), 1e-9)
    with open(os.path.join(camp, "campplus_reference.txt"), "w", encoding="utf-8") as out:
        out.write("samples\n")
        write_rows(out, [samples])
        out.write("embedding\n")
        write_rows(out, [embedding])


if __name__ == "__main__":
    main()
