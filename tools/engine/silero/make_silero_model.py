#!/usr/bin/python3
"""Wraps the Silero voice-activity model into the compiled model folder the detector loads.

Usage: make_silero_model.py SILERO_ONNX OUTPUT_FOLDER

Writes OUTPUT_FOLDER/silero-vad-unified-256ms-v6.2.1.mlmodelc (coremldata.bin + model.onnx).
The detector speaks in features "audio_input" [1, 4160] (64 context samples, then a 4,096-sample
chunk), "hidden_state" and "cell_state" [1, 128], and expects "vad_output", "new_hidden_state"
and "new_cell_state" back. The fetched model takes "input" [batch, samples], "sr", and an LSTM
state "h"/"c" of [2, batch, 64], so the wrapper reshapes the states on the way in and out and
fixes the sample rate. Needs python3-onnx.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

MODEL_NAME = "silero-vad-unified-256ms-v6.2.1.mlmodelc"
AUDIO_SAMPLES = 64 + 4096
STATE_SIZE = 128


def wrap(model):
    graph = model.graph
    inner_inputs = {value.name for value in graph.input}
    inner_outputs = {value.name for value in graph.output}
    expected_inputs = {"input", "sr", "h", "c"}
    expected_outputs = {"output", "hn", "cn"}
    if inner_inputs != expected_inputs or inner_outputs != expected_outputs:
        raise SystemExit(f"unexpected Silero model interface: inputs {sorted(inner_inputs)}, "
                         f"outputs {sorted(inner_outputs)}")

    constants = [
        numpy_helper.from_array(np.array(16000, dtype=np.int64), "wrapper_sample_rate"),
        numpy_helper.from_array(np.array([2, 1, 64], dtype=np.int64), "wrapper_inner_state_shape"),
        numpy_helper.from_array(np.array([1, STATE_SIZE], dtype=np.int64), "wrapper_outer_state_shape"),
    ]
    before = [
        helper.make_node("Identity", ["audio_input"], ["input"]),
        helper.make_node("Identity", ["wrapper_sample_rate"], ["sr"]),
        helper.make_node("Reshape", ["hidden_state", "wrapper_inner_state_shape"], ["h"]),
        helper.make_node("Reshape", ["cell_state", "wrapper_inner_state_shape"], ["c"]),
    ]
    after = [
        helper.make_node("Identity", ["output"], ["vad_output"]),
        helper.make_node("Reshape", ["hn", "wrapper_outer_state_shape"], ["new_hidden_state"]),
        helper.make_node("Reshape", ["cn", "wrapper_outer_state_shape"], ["new_cell_state"]),
    ]
    nodes = before + list(graph.node) + after
    del graph.node[:]
    graph.node.extend(nodes)
    graph.initializer.extend(constants)

    del graph.input[:]
    graph.input.extend([
        helper.make_tensor_value_info("audio_input", TensorProto.FLOAT, [1, AUDIO_SAMPLES]),
        helper.make_tensor_value_info("hidden_state", TensorProto.FLOAT, [1, STATE_SIZE]),
        helper.make_tensor_value_info("cell_state", TensorProto.FLOAT, [1, STATE_SIZE]),
    ])
    del graph.output[:]
    graph.output.extend([
        helper.make_tensor_value_info("vad_output", TensorProto.FLOAT, [1, 1]),
        helper.make_tensor_value_info("new_hidden_state", TensorProto.FLOAT, [1, STATE_SIZE]),
        helper.make_tensor_value_info("new_cell_state", TensorProto.FLOAT, [1, STATE_SIZE]),
    ])
    # The inner graph's own value infos describe batch-sized shapes; the runtime infers them.
    del graph.value_info[:]
    onnx.checker.check_model(model)
    return model


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, output_folder = sys.argv[1], sys.argv[2]
    if not os.path.isfile(source):
        raise SystemExit(f"{source} not found: run `make setup` (tools/setup/fetch_silero.sh)")
    model = wrap(onnx.load(source))
    folder = os.path.join(output_folder, MODEL_NAME)
    os.makedirs(folder, exist_ok=True)
    onnx.save(model, os.path.join(folder, "model.onnx"))
    description = {
        "metadata": {"author": "Silero Team", "license": "MIT",
                     "description": "Silero voice-activity detector, 256 ms chunks at 16 kHz",
                     "version": "4"},
        "file": "model.onnx",
    }
    with open(os.path.join(folder, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


if __name__ == "__main__":
    main()
