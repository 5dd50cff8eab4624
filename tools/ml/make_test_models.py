#!/usr/bin/python3
"""Makes the tiny ONNX models the model-runtime tests load.

Usage: make_test_models.py OUTPUT_FOLDER

Each model is a compiled model folder (Name.mlmodelc with coremldata.bin and model.onnx) or a
package (Name.mlpackage with Manifest.json and model.onnx). Needs python3-onnx and numpy.
"""

import json
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def save(folder, graph, description, file_name="model.onnx", description_name="coremldata.bin",
         metadata_props=None):
    os.makedirs(folder, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-test-models")
    model.ir_version = 7
    for key, value in (metadata_props or {}).items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, value
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, file_name))
    if description is not None:
        with open(os.path.join(folder, description_name), "w") as out:
            json.dump(description, out, indent=2)


def add_model():
    """sum = a + b, product = a * b, over Float32 [2, 3]."""
    graph = helper.make_graph(
        [helper.make_node("Add", ["a", "b"], ["sum"]), helper.make_node("Mul", ["a", "b"], ["product"])],
        "add",
        [tensor("a", TensorProto.FLOAT, [2, 3]), tensor("b", TensorProto.FLOAT, [2, 3])],
        [tensor("sum", TensorProto.FLOAT, [2, 3]), tensor("product", TensorProto.FLOAT, [2, 3])],
    )
    return graph, {
        "metadata": {"author": "Sayl tests", "description": "Adds and multiplies",
                     "license": "MIT", "version": "1.0",
                     "creatorDefined": {"com.sayl.kind": "add"}},
    }


def chain_model():
    """difference = sum - product: takes the Add model's outputs as its inputs."""
    graph = helper.make_graph(
        [helper.make_node("Sub", ["sum", "product"], ["difference"])],
        "chain",
        [tensor("sum", TensorProto.FLOAT, [2, 3]), tensor("product", TensorProto.FLOAT, [2, 3])],
        [tensor("difference", TensorProto.FLOAT, [2, 3])],
    )
    return graph, {}


def flexible_model():
    """doubled = audio * 2 over Float32 [1, N]; N is symbolic."""
    two = numpy_helper.from_array(np.array([2.0], dtype=np.float32), "two")
    graph = helper.make_graph(
        [helper.make_node("Mul", ["audio", "two"], ["doubled"])],
        "flexible",
        [tensor("audio", TensorProto.FLOAT, [1, "N"]), tensor("gain", TensorProto.FLOAT, [1, "M"])],
        [tensor("doubled", TensorProto.FLOAT, [1, "N"]), tensor("gainOut", TensorProto.FLOAT, [1, "M"])],
        initializer=[two],
    )
    graph.node.append(helper.make_node("Identity", ["gain"], ["gainOut"]))
    return graph, {
        "inputs": [{"name": "audio", "shape": [1, 16], "enumeratedShapes": [[1, 16], [1, 32]]},
                   {"name": "gain", "shapeRange": [[1, 1], [1, 4]]}],
        "outputs": [{"name": "gainOut", "optional": True}],
    }


def types_model():
    """One output per element type the runtime hands over."""
    one_f64 = numpy_helper.from_array(np.array([1.0], dtype=np.float64), "one_f64")
    one_i32 = numpy_helper.from_array(np.array([1], dtype=np.int32), "one_i32")
    one_i64 = numpy_helper.from_array(np.array([1], dtype=np.int64), "one_i64")
    zero_f64 = numpy_helper.from_array(np.array([0.0], dtype=np.float64), "zero_f64")
    nodes = [
        helper.make_node("Add", ["f16", "f16"], ["f16Out"]),
        helper.make_node("Add", ["f64", "one_f64"], ["f64Out"]),
        helper.make_node("Add", ["i32", "one_i32"], ["i32Out"]),
        helper.make_node("Add", ["i64", "one_i64"], ["i64Out"]),
        helper.make_node("Identity", ["i8"], ["i8Out"]),
        helper.make_node("Greater", ["f64", "zero_f64"], ["boolOut"]),
        helper.make_node("ReduceSum", ["f64"], ["scalarOut"], keepdims=0),
    ]
    graph = helper.make_graph(
        nodes, "types",
        [tensor("f16", TensorProto.FLOAT16, [4]), tensor("f64", TensorProto.DOUBLE, [4]),
         tensor("i32", TensorProto.INT32, [4]), tensor("i64", TensorProto.INT64, [4]),
         tensor("i8", TensorProto.INT8, [4])],
        [tensor("f16Out", TensorProto.FLOAT16, [4]), tensor("f64Out", TensorProto.DOUBLE, [4]),
         tensor("i32Out", TensorProto.INT32, [4]), tensor("i64Out", TensorProto.INT64, [4]),
         tensor("i8Out", TensorProto.INT8, [4]), tensor("boolOut", TensorProto.BOOL, [4]),
         tensor("scalarOut", TensorProto.DOUBLE, [])],
        initializer=[one_f64, one_i32, one_i64, zero_f64],
    )
    return graph, {}


def argmax_model():
    """token_id = ArgMax(logits), top_k_ids / top_k_logits = TopK(logits, 3), all int64 indices."""
    k = numpy_helper.from_array(np.array([3], dtype=np.int64), "k")
    graph = helper.make_graph(
        [helper.make_node("ArgMax", ["logits"], ["token_id"], axis=1, keepdims=1),
         helper.make_node("TopK", ["logits", "k"], ["top_k_logits", "top_k_ids"], axis=1)],
        "argmax",
        [tensor("logits", TensorProto.FLOAT, [1, 5])],
        [tensor("token_id", TensorProto.INT64, [1, 1]),
         tensor("top_k_logits", TensorProto.FLOAT, [1, 3]),
         tensor("top_k_ids", TensorProto.INT64, [1, 3])],
        initializer=[k],
    )
    return graph, {}


def decoder_model():
    """An LSTM-shaped step: h_out reverses h_in's last axis, c_out = c_in + token,
    decoder = token broadcast to [1, 8, 1]. Feeding h_out's backing as h_in shows aliasing."""
    starts = numpy_helper.from_array(np.array([-1], dtype=np.int64), "starts")
    ends = numpy_helper.from_array(np.array([np.iinfo(np.int64).min], dtype=np.int64), "ends")
    axes = numpy_helper.from_array(np.array([2], dtype=np.int64), "axes")
    steps = numpy_helper.from_array(np.array([-1], dtype=np.int64), "steps")
    ones = numpy_helper.from_array(np.ones([1, 8, 1], dtype=np.float32), "ones")
    nodes = [
        helper.make_node("Slice", ["h_in", "starts", "ends", "axes", "steps"], ["h_out"]),
        helper.make_node("Cast", ["targets"], ["token"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["c_in", "token"], ["c_out"]),
        helper.make_node("Mul", ["token", "ones"], ["decoder"]),
    ]
    graph = helper.make_graph(
        nodes, "decoder",
        [tensor("targets", TensorProto.INT64, [1, 1]), tensor("h_in", TensorProto.FLOAT, [2, 1, 8]),
         tensor("c_in", TensorProto.FLOAT, [2, 1, 8])],
        [tensor("decoder", TensorProto.FLOAT, [1, 8, 1]), tensor("h_out", TensorProto.FLOAT, [2, 1, 8]),
         tensor("c_out", TensorProto.FLOAT, [2, 1, 8])],
        initializer=[starts, ends, axes, steps, ones],
    )
    return graph, {}


def stateful_model():
    """An accumulator: the state "h" (h_in -> h_out) grows by x every step; y is the new value."""
    graph = helper.make_graph(
        [helper.make_node("Add", ["x", "h_in"], ["h_out"]), helper.make_node("Add", ["x", "h_in"], ["y"])],
        "stateful",
        [tensor("x", TensorProto.FLOAT, [1, 4]), tensor("h_in", TensorProto.FLOAT, [1, 4])],
        [tensor("y", TensorProto.FLOAT, [1, 4]), tensor("h_out", TensorProto.FLOAT, [1, 4])],
    )
    return graph, {"states": [{"name": "h", "input": "h_in", "output": "h_out"}]}


def multifunction_model(folder):
    """Two functions over one Float16 state "cache": prefill adds x into it, generate reads it
    (y = cache + step) and leaves it as it is."""
    prefill = helper.make_graph(
        [helper.make_node("Add", ["cache", "x"], ["cache_out"]), helper.make_node("Identity", ["x"], ["echo"])],
        "prefill",
        [tensor("x", TensorProto.FLOAT16, [2, 2]), tensor("cache", TensorProto.FLOAT16, [2, 2])],
        [tensor("echo", TensorProto.FLOAT16, [2, 2]), tensor("cache_out", TensorProto.FLOAT16, [2, 2])],
    )
    generate = helper.make_graph(
        [helper.make_node("Add", ["cache", "step"], ["y"]), helper.make_node("Identity", ["cache"], ["cache_out"])],
        "generate",
        [tensor("step", TensorProto.FLOAT16, [2, 2]), tensor("cache", TensorProto.FLOAT16, [2, 2])],
        [tensor("y", TensorProto.FLOAT16, [2, 2]), tensor("cache_out", TensorProto.FLOAT16, [2, 2])],
    )
    state = [{"name": "cache", "input": "cache", "output": "cache_out"}]
    save(folder, prefill, None, file_name="prefill.onnx")
    save(folder, generate, {
        "defaultFunctionName": "generate",
        "functions": {"generate": {"states": state},
                      "prefill": {"file": "prefill.onnx", "states": state}},
    })


def external_data_model(folder, location):
    """y = x + w, with w stored as external data at `location` (relative to the folder)."""
    os.makedirs(folder, exist_ok=True)
    weights = np.arange(4, dtype=np.float32)
    w = onnx.TensorProto()
    w.name, w.data_type = "w", TensorProto.FLOAT
    w.dims.extend([4])
    w.data_location = TensorProto.EXTERNAL
    for key, value in (("location", location), ("offset", "0"), ("length", str(weights.nbytes))):
        entry = w.external_data.add()
        entry.key, entry.value = key, value
    path = os.path.normpath(os.path.join(folder, location))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    weights.tofile(path)
    graph = helper.make_graph([helper.make_node("Add", ["x", "w"], ["y"])], "external",
                              [tensor("x", TensorProto.FLOAT, [4])], [tensor("y", TensorProto.FLOAT, [4])],
                              initializer=[w])
    model = helper.make_model(graph, opset_imports=OPSET)
    model.ir_version = 7
    with open(os.path.join(folder, "model.onnx"), "wb") as out:
        out.write(model.SerializeToString())
    with open(os.path.join(folder, "coremldata.bin"), "w") as out:
        json.dump({}, out)


def custom_op_model():
    graph = helper.make_graph([helper.make_node("Mystery", ["x"], ["y"], domain="com.example.custom")],
                              "custom", [tensor("x", TensorProto.FLOAT, [4])],
                              [tensor("y", TensorProto.FLOAT, [4])])
    model = helper.make_model(graph, opset_imports=OPSET + [helper.make_opsetid("com.example.custom", 1)])
    model.ir_version = 7
    return model


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    for name, make in (("Add", add_model), ("Chain", chain_model), ("Flexible", flexible_model), ("Types", types_model),
                       ("ArgMax", argmax_model), ("Decoder", decoder_model), ("Stateful", stateful_model)):
        graph, description = make()
        save(os.path.join(out, name + ".mlmodelc"), graph, description,
             metadata_props={"producer.note": "made by make_test_models.py"} if name == "Add" else None)
    graph, description = add_model()
    save(os.path.join(out, "AddPackage.mlpackage"), graph, description, description_name="Manifest.json")
    multifunction_model(os.path.join(out, "Multi.mlmodelc"))
    external_data_model(os.path.join(out, "External.mlmodelc"), "weights/w.bin")
    external_data_model(os.path.join(out, "Escaping.mlmodelc"), "../escaped.bin")
    custom = os.path.join(out, "Custom.mlmodelc")
    os.makedirs(custom)
    onnx.save(custom_op_model(), os.path.join(custom, "model.onnx"))
    with open(os.path.join(custom, "coremldata.bin"), "w") as f:
        json.dump({}, f)


if __name__ == "__main__":
    main()
