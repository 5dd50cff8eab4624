"""Helpers the tiny test-model makers share: value infos, constants and the model folders the
engine's ML layer reads (Name.mlmodelc with coremldata.bin and model.onnx, or Name.mlpackage
with Manifest.json and model.onnx)."""

import json
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph, package=False, producer="sayl-test-models"):
    path = os.path.join(folder, name + (".mlpackage" if package else ".mlmodelc"))
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name=producer)
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    metadata = {"author": "Sayl tests", "description": "Tiny " + name, "license": "MIT",
                "version": "1.0"}
    with open(os.path.join(path, "Manifest.json" if package else "coremldata.bin"), "w") as out:
        json.dump({"metadata": metadata}, out, indent=2)
    return path


def framing_preprocessor_graph(hop, width):
    """waveform [1, N] float32 -> features [1, N // hop, width]: frame t holds samples
    hop t ... hop t + width - 1 as they are."""
    nodes = [
        helper.make_node("Shape", ["waveform"], ["pre_shape"]),
        helper.make_node("Slice", ["pre_shape", "pre_one", "pre_two"], ["pre_length"]),
        helper.make_node("Div", ["pre_length", "pre_hop"], ["pre_frames"]),
        helper.make_node("Mul", ["pre_frames", "pre_hop"], ["pre_used_length"]),
        helper.make_node("Slice", ["waveform", "pre_zero", "pre_used_length", "pre_one"],
                         ["pre_used"]),
        helper.make_node("Reshape", ["pre_used", "pre_framing"], ["pre_framed"]),
        helper.make_node("Slice", ["pre_framed", "pre_zero", "pre_width", "pre_two"],
                         ["features"]),
    ]
    initializers = [const("pre_zero", [0], np.int64), const("pre_one", [1], np.int64),
                    const("pre_two", [2], np.int64), const("pre_hop", [hop], np.int64),
                    const("pre_framing", [1, -1, hop], np.int64),
                    const("pre_width", [width], np.int64)]
    return helper.make_graph(nodes, "preprocessor",
                             [tensor("waveform", TensorProto.FLOAT, [1, "N"])],
                             [tensor("features", TensorProto.FLOAT, [1, "T", width])],
                             initializer=initializers)


def mean_projection_graph(input_name, output_name, width, weights, name="projection"):
    """input [1, T, width] float32 -> output [1, len(weights[0])]: the mean over T of each
    feature, times `weights`."""
    size = len(weights[0])
    nodes = [
        helper.make_node("ReduceMean", [input_name], ["proj_mean"], axes=[1], keepdims=0),
        helper.make_node("MatMul", ["proj_mean", "proj_weights"], [output_name]),
    ]
    return helper.make_graph(nodes, name, [tensor(input_name, TensorProto.FLOAT, [1, "T", width])],
                             [tensor(output_name, TensorProto.FLOAT, [1, size])],
                             initializer=[const("proj_weights", weights, np.float32)])
