"""Writes ML Program packages (Name.mlpackage) from the documented protobuf layout.

A package holds Manifest.json, which lists its items and names the root model item, and under
Data/ the item's model file (a protobuf Model message whose mlProgram field holds the
program) with the weight files its program names beside it. Needs numpy only; the protobuf
wire format is written by hand here.
"""

import json
import os
import struct

import numpy as np

DATA_TYPES = {"bool": 1, "string": 2, "fp16": 10, "fp32": 11, "fp64": 12, "int8": 21,
              "int16": 22, "int32": 23, "int64": 24, "uint8": 31}
ARRAY_TYPES = {"fp32": 65568, "fp64": 65600, "int32": 131104, "fp16": 65552}


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def field_bytes(number, data):
    if isinstance(data, str):
        data = data.encode()
    return varint(number << 3 | 2) + varint(len(data)) + data


def map_entry(number, key, value):
    return field_bytes(number, field_bytes(1, key) + field_bytes(2, value))


# ---- the program ----

def tensor_type(shape, mil_type="fp32"):
    dims = b"".join(field_bytes(3, field_bytes(2, b"") if d is None
                                else field_bytes(1, field_varint(1, d))) for d in shape)
    return field_bytes(1, field_varint(1, DATA_TYPES[mil_type]) + field_varint(2, len(shape)) + dims)


def state_type(shape, mil_type="fp32"):
    return field_bytes(5, field_bytes(1, tensor_type(shape, mil_type)))


def immediate(value, mil_type="fp32"):
    """A Value holding a tensor (rank 0 for a scalar) or a string."""
    if mil_type == "string":
        tensor = field_bytes(4, field_bytes(1, value))
        return field_bytes(2, tensor_type((), "string")) + field_bytes(3, field_bytes(1, tensor))
    array = np.asarray(value)
    flat = array.reshape(-1)
    if mil_type == "fp32":
        tensor = field_bytes(1, field_bytes(1, flat.astype("<f4").tobytes()))
    elif mil_type == "bool":
        tensor = field_bytes(3, field_bytes(1, b"".join(varint(int(v)) for v in flat)))
    elif mil_type in ("int8", "uint8", "fp16"):
        element = {"int8": np.int8, "uint8": np.uint8, "fp16": "<f2"}[mil_type]
        tensor = field_bytes(7, field_bytes(1, flat.astype(element).tobytes()))
    else:
        tensor = field_bytes(2, field_bytes(1, b"".join(varint(int(v)) for v in flat)))
    return field_bytes(2, tensor_type(array.shape, mil_type)) + field_bytes(3, field_bytes(1, tensor))


def blob(shape, mil_type, offset, path="@model_path/weights/weight.bin"):
    return (field_bytes(2, tensor_type(shape, mil_type))
            + field_bytes(5, field_bytes(1, path) + field_varint(2, offset)))


def named(name, value_type):
    return field_bytes(1, name) + field_bytes(2, value_type)


class Function:
    """One function: typed inputs, operations and outputs, kept as protobuf bytes."""

    def __init__(self, name="main", opset="CoreML7"):
        self.name, self.opset = name, opset
        self.inputs, self.operations, self.outputs = [], [], []
        self.features = {"input": [], "output": [], "state": []}

    def input(self, name, shape, mil_type="fp32"):
        self.inputs.append(named(name, tensor_type(shape, mil_type)))
        self.features["input"].append((name, shape, mil_type))

    def state(self, name, shape, mil_type="fp32"):
        self.inputs.append(named(name, state_type(shape, mil_type)))
        self.features["state"].append((name, shape, mil_type))

    def op(self, outputs, op_type, arguments=None, attributes=None, blocks=()):
        """outputs: [(name, shape, type)]; arguments: name -> variable name, Value bytes, or a
        list of those; attributes: name -> Value bytes."""
        message = field_bytes(1, op_type)
        for key, bound in (arguments or {}).items():
            bindings = bound if isinstance(bound, list) else [bound]
            argument = b"".join(
                field_bytes(1, field_bytes(1, b) if isinstance(b, str) else field_bytes(2, b))
                for b in bindings)
            message += map_entry(2, key, argument)
        for name, shape, mil_type in outputs:
            message += field_bytes(3, named(name, tensor_type(shape, mil_type)))
        for block in blocks:
            message += field_bytes(4, block)
        for key, value in (attributes or {}).items():
            message += map_entry(5, key, value)
        self.operations.append(message)

    def output(self, name, shape, mil_type="fp32"):
        self.outputs.append(name)
        self.features["output"].append((name, shape, mil_type))

    def message(self):
        block = (b"".join(field_bytes(2, o) for o in self.outputs)
                 + b"".join(field_bytes(3, o) for o in self.operations))
        return (b"".join(field_bytes(1, i) for i in self.inputs) + field_bytes(2, self.opset)
                + map_entry(3, self.opset, block))


def program(functions):
    return field_varint(1, 1) + b"".join(map_entry(2, f.name, f.message()) for f in functions)


# ---- the description ----

def feature(name, shape, mil_type, state=False):
    fixed = [1 if d is None else d for d in shape]
    array = field_bytes(1, b"".join(varint(d) for d in fixed)) + field_varint(2, ARRAY_TYPES[mil_type])
    if any(d is None for d in shape):
        ranges = b"".join(field_bytes(1, field_varint(1, 1 if d is None else d)
                                      + field_varint(2, -1 if d is None else d)) for d in shape)
        array += field_bytes(31, ranges)
    kind = field_bytes(8, field_bytes(1, array)) if state else field_bytes(5, array)
    return field_bytes(1, name) + field_bytes(3, kind)


def features_of(function, numbers):
    out = b""
    for kind, number in zip(("input", "output", "state"), numbers):
        for name, shape, mil_type in function.features[kind]:
            out += field_bytes(number, feature(name, shape, mil_type, kind == "state"))
    return out


def description(functions, default_function=None, author="", user_defined=None):
    metadata = field_bytes(1, "A test package") + field_bytes(3, author)
    for key, value in (user_defined or {}).items():
        metadata += map_entry(100, key, value.encode())
    if len(functions) == 1 and default_function is None:
        body = features_of(functions[0], (1, 10, 13))
    else:
        body = b"".join(field_bytes(20, field_bytes(1, f.name) + features_of(f, (2, 3, 6)))
                        for f in functions)
        body += field_bytes(21, default_function or functions[0].name)
    return body + field_bytes(100, metadata)


def model(functions, default_function=None, author="", user_defined=None, model_type=502,
          version=9, description_bytes=None):
    if description_bytes is None:
        description_bytes = description(functions, default_function, author, user_defined)
    return (field_varint(1, version) + field_bytes(2, description_bytes)
            + field_bytes(model_type, program(functions)))


def write_package(folder, model_bytes, weights=None, item_path="model/model.mlmodel"):
    """Writes Manifest.json and the root item's model file; weights (a program_format
    WeightFile) go to weights/weight.bin beside it."""
    root_id = "6F9B2A64-1D4C-4F7E-9C5B-2B8E1A7D3C10"
    weights_id = "0C7E4B1A-9D2F-4A63-8E55-71B3D9F0A2C4"
    model_dir = os.path.dirname(item_path)
    manifest = {"fileFormatVersion": "1.0.0", "rootModelIdentifier": root_id,
                "itemInfoEntries": {
                    root_id: {"author": "sayl.tests", "description": "Model file",
                              "name": os.path.basename(item_path), "path": item_path},
                    weights_id: {"author": "sayl.tests", "description": "Model weights",
                                 "name": "weights", "path": os.path.join(model_dir, "weights")}}}
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Manifest.json"), "w") as out:
        json.dump(manifest, out, indent=2)
    data = os.path.normpath(os.path.join(folder, "Data", model_dir))
    os.makedirs(data, exist_ok=True)
    if not item_path.startswith(".."):  # a path that leaves the package gets no file
        with open(os.path.join(folder, "Data", item_path), "wb") as out:
            out.write(model_bytes)
    if weights is not None:
        os.makedirs(os.path.join(data, "weights"), exist_ok=True)
        with open(os.path.join(data, "weights", "weight.bin"), "wb") as out:
            out.write(weights.bytes())
