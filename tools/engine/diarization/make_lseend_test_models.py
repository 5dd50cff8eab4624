"""A tiny ONNX stand-in for an LS-EEND model, with the real feature names, shapes and metadata.

    python3 tools/engine/diarization/make_lseend_test_models.py OUT

OUT/ls_eend_counter.mlmodelc: the small geometry of the engine's LS-EEND tests (8 kHz, hop 80,
window 200, 8 mel bins, chunks of 4 output frames of 2 mel frames, context 3, 2 speakers, 3
decoder slots, delay 1, 4 units in 2 heads, one encoder and one decoder layer, convolution
cache 3). Every state passes through, except "enc_scale" and "dec_scale", which count the chunks
the model has seen; every probability of a chunk is that count / 100, so the output shows
whether the state was carried from chunk to chunk."""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

CONFIG = {"chunk_size": 4, "frame_duration_seconds": 0.02, "max_speakers": 2,
          "sample_rate": 8000, "max_nspks": 3, "hop_length": 80, "win_length": 200,
          "n_mels": 8, "context_size": 3, "subsampling": 2, "conv_delay": 1, "n_units": 4,
          "n_heads": 2, "enc_n_layers": 1, "dec_n_layers": 1, "conv_kernel_size": 3}


def main():
    out = sys.argv[1]
    c = CONFIG
    head = c["n_units"] // c["n_heads"]
    mel_frames = (c["chunk_size"] - 1) * c["subsampling"] + 2 * c["context_size"] + 1
    states = {
        "enc_kv": [c["enc_n_layers"], 1, c["n_heads"], head, head],
        "enc_scale": [c["enc_n_layers"], 1],
        "enc_conv_cache": [c["enc_n_layers"], 1, c["conv_kernel_size"], c["n_units"]],
        "cnn_window": [1, c["n_units"], 2 * c["conv_delay"]],
        "dec_kv": [c["dec_n_layers"], c["max_nspks"], c["n_heads"], head, head],
        "dec_scale": [c["dec_n_layers"], 1],
    }
    nodes = [
        helper.make_node("Add", ["enc_scale", "one"], ["enc_scale_new"]),
        helper.make_node("Add", ["dec_scale", "one"], ["dec_scale_new"]),
        helper.make_node("Slice", ["enc_scale_new", "starts", "ends"], ["count"]),
        helper.make_node("Mul", ["count", "hundredth"], ["share"]),
        # The features and the mask reach the output times zero, so the runtime keeps them.
        helper.make_node("ReduceSum", ["features"], ["feature_sum"], keepdims=0),
        helper.make_node("ReduceSum", ["valid_mask"], ["mask_sum"], keepdims=0),
        helper.make_node("Add", ["feature_sum", "mask_sum"], ["input_sum"]),
        helper.make_node("Mul", ["input_sum", "zero"], ["nothing"]),
        helper.make_node("Add", ["share", "nothing"], ["share_kept"]),
        helper.make_node("Expand", ["share_kept", "probs_shape"], ["probs"]),
    ]
    for name in ("enc_kv", "enc_conv_cache", "cnn_window", "dec_kv"):
        nodes.append(helper.make_node("Identity", [name], [name + "_new"]))
    inputs = [tensor("features", TensorProto.FLOAT, [1, mel_frames, c["n_mels"]]),
              tensor("valid_mask", TensorProto.FLOAT, [c["chunk_size"]])]
    inputs += [tensor(name, TensorProto.FLOAT, shape) for name, shape in states.items()]
    outputs = [tensor("probs", TensorProto.FLOAT, [1, c["chunk_size"], c["max_speakers"]])]
    outputs += [tensor(name + "_new", TensorProto.FLOAT, shape) for name, shape in states.items()]
    initializers = [const("one", [1.0], np.float32), const("zero", [0.0], np.float32),
                    const("hundredth", [0.01], np.float32),
                    const("starts", [0, 0], np.int64), const("ends", [1, 1], np.int64),
                    const("probs_shape", [1, c["chunk_size"], c["max_speakers"]], np.int64)]
    graph = helper.make_graph(nodes, "ls_eend_counter", inputs, outputs, initializer=initializers)
    path = save(out, "ls_eend_counter", graph)
    description_file = os.path.join(path, "coremldata.bin")
    with open(description_file) as source:
        description = json.load(source)
    description["metadata"]["creatorDefined"] = {"config": json.dumps(CONFIG)}
    with open(description_file, "w") as target:
        json.dump(description, target, indent=2)


if __name__ == "__main__":
    main()
