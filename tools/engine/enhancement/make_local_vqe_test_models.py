#!/usr/bin/python3
"""Tiny LocalVQE models with the real feature names and block sizes: each delays its signal by 256
samples through a state tensor, so after the stream drops its 256 leading samples the output
lines up with the input. A second state counts the blocks.

The v1.3 models delay the microphone signal alone (the output equals the input). The v1.2 models
remove the reference from the microphone signal, as an echo canceller removes the loudspeaker's
sound: their output is the microphone signal less the reference, sample by sample, so a reference
fed from the wrong place or the wrong block shows in the output.

usage: make_local_vqe_test_models.py OUTPUT_FOLDER
"""

import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
import tiny_onnx  # noqa: E402

DELAY = 256


def delay_graph(block, cancels_reference=False):
    signal = "mic"
    nodes = []
    if cancels_reference:
        signal = "mic_less_ref"
        nodes.append(helper.make_node("Sub", ["mic", "ref"], [signal]))
    nodes += [
        helper.make_node("Concat", ["in_history", signal], ["joined"], axis=1),
        helper.make_node("Slice", ["joined", "zero", "block", "one"], ["enhanced"]),
        helper.make_node("Slice", ["joined", "block", "end", "one"], ["out_history"]),
        # The reference takes part without changing the result.
        helper.make_node("Mul", ["ref", "nothing"], ["ref_scaled"]),
        helper.make_node("ReduceSum", ["ref_scaled"], ["ref_sum"], keepdims=0),
        helper.make_node("Add", ["in_blocks", "step"], ["blocks_plus"]),
        helper.make_node("Add", ["blocks_plus", "ref_sum"], ["out_blocks"]),
    ]
    initializers = [
        tiny_onnx.const("zero", [0], np.int64),
        tiny_onnx.const("one", [1], np.int64),
        tiny_onnx.const("block", [block], np.int64),
        tiny_onnx.const("end", [block + DELAY], np.int64),
        tiny_onnx.const("step", [1.0], np.float32),
        tiny_onnx.const("nothing", [0.0], np.float32),
    ]
    inputs = [
        tiny_onnx.tensor("mic", TensorProto.FLOAT, [1, block]),
        tiny_onnx.tensor("ref", TensorProto.FLOAT, [1, block]),
        tiny_onnx.tensor("in_history", TensorProto.FLOAT, [1, DELAY]),
        tiny_onnx.tensor("in_blocks", TensorProto.FLOAT, [1]),
    ]
    outputs = [
        tiny_onnx.tensor("enhanced", TensorProto.FLOAT, [1, block]),
        tiny_onnx.tensor("out_history", TensorProto.FLOAT, [1, DELAY]),
        tiny_onnx.tensor("out_blocks", TensorProto.FLOAT, [1]),
    ]
    return helper.make_graph(nodes, "localvqe_delay", inputs, outputs, initializer=initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for stem, cancels_reference in (("localvqe-v1.3-4.8M", False), ("localvqe-v1.2-1.3M", True)):
        tiny_onnx.save(folder, stem + "-256ms", delay_graph(4096, cancels_reference))
        tiny_onnx.save(folder, stem + "-16ms", delay_graph(256, cancels_reference))


if __name__ == "__main__":
    main()
