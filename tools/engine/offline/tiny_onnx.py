"""Helpers the tiny test-model makers share: value infos, constants and the model folders the
engine's ML layer reads (Name.mlmodelc with coremldata.bin and model.onnx, or Name.mlpackage
with Manifest.json and model.onnx)."""

import json
import os

import numpy as np
import onnx
from onnx import helper, numpy_helper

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
