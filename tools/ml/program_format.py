"""Writes compiled ML Program folders from the documented formats, independently of the reader.

A folder Name.mlmodelc holds model.mil (the program as text), weights/weight.bin (the weight
blob file), coremldata.bin (the binary container), metadata.json (the description as JSON) and
analytics/coremldata.bin. Needs numpy only.
"""

import json
import os
import struct

import numpy as np

BLOB_TYPES = {"fp16": 1, "fp32": 2, "uint8": 3, "int8": 4, "int16": 6, "int4": 8, "uint1": 9,
              "uint2": 10, "uint4": 11, "uint3": 12, "int32": 14}
SUB_BYTE_BITS = {"int4": 4, "uint4": 4, "uint1": 1, "uint2": 2, "uint3": 3}
NUMPY_TYPES = {"fp16": np.float16, "fp32": np.float32, "uint8": np.uint8, "int8": np.int8,
               "int16": np.int16, "int32": np.int32, "bool": np.bool_}
SCHEMA_TYPES = {"fp16": "Float16", "fp32": "Float32", "int32": "Int32"}


class WeightFile:
    """The weight blob file: a 64-byte header (count, version 2), then per blob 64 bytes of
    metadata (0xDEADBEEF, type, size, data offset) and the data, each 64-byte aligned."""

    def __init__(self):
        self.blobs = []  # (type code, bytes)

    def add(self, array, mil_type):
        """Adds a blob; returns the offset of its metadata, which the program names."""
        offset = 64 + sum(64 + _aligned(len(data)) for _, data in self.blobs)
        if mil_type in SUB_BYTE_BITS:
            data = _pack_bits(np.asarray(array).reshape(-1), SUB_BYTE_BITS[mil_type])
        else:
            data = np.ascontiguousarray(array, dtype=NUMPY_TYPES[mil_type]).tobytes()
        self.blobs.append((BLOB_TYPES[mil_type], data))
        return offset

    def bytes(self):
        out = bytearray(struct.pack("<II", len(self.blobs), 2) + bytes(56))
        for code, data in self.blobs:
            metadata_at = len(out)
            out += struct.pack("<IIQQ", 0xDEADBEEF, code, len(data), metadata_at + 64) + bytes(40)
            out += data + bytes(_aligned(len(data)) - len(data))
        return bytes(out)


def _pack_bits(values, bits):
    """Sub-byte elements, each from the lowest free bit of the stream up (two's complement)."""
    out = bytearray((len(values) * bits + 7) // 8)
    for i, value in enumerate(values.tolist()):
        value = int(value) & ((1 << bits) - 1)
        first = i * bits
        out[first // 8] |= (value << (first % 8)) & 0xFF
        if first % 8 + bits > 8:
            out[first // 8 + 1] |= value >> (8 - first % 8)
    return bytes(out)


def _aligned(size):
    return (size + 63) // 64 * 64


def tensor_type(shape, mil_type="fp32"):
    dims = ", ".join("?" if d is None else str(d) for d in shape)
    return f"tensor<{mil_type}, [{dims}]>"


def number_text(value, mil_type):
    if mil_type in ("fp16", "fp32", "fp64"):
        value = float(value)
        if np.isinf(value):
            return "-inf" if value < 0 else "inf"
        return value.hex()  # C99 hexadecimal, as the compiler prints floats
    if mil_type == "bool":
        return "true" if value else "false"
    return str(int(value))


def literal(value, mil_type="fp32"):
    """A literal: scalar("int32(3)") for rank 0, otherwise a tensor with its values."""
    array = np.asarray(value)
    if array.ndim == 0:
        return f"{mil_type}({number_text(array.item(), mil_type)})"
    values = ", ".join(number_text(v, mil_type) for v in array.reshape(-1).tolist())
    return f"{tensor_type(array.shape, mil_type)}([{values}])"


def string_literal(text):
    return 'string("' + text.replace("\\", "\\\\").replace('"', '\\"') + '")'


def blob_literal(shape, mil_type, offset, path="@model_path/weights/weight.bin"):
    return (f"{tensor_type(shape, mil_type)}(BLOBFILE(path = {string_literal(path)}, "
            f"offset = uint64({offset})))")


class Function:
    """One function of a program: typed inputs, operation lines, outputs and states."""

    def __init__(self, name="main", opset="ios17"):
        self.name, self.opset = name, opset
        self.inputs = []   # (name, shape, type, kind)
        self.lines = []
        self.outputs = []  # (name, shape, type)
        self.op_types = {}

    def input(self, name, shape, mil_type="fp32"):
        self.inputs.append((name, shape, mil_type, "tensor"))
        return name

    def state(self, name, shape, mil_type="fp32"):
        self.inputs.append((name, shape, mil_type, "state"))
        return name

    def op(self, outputs, op_type, arguments=None, attributes=None):
        """outputs: [(name, shape, type)]; arguments and attributes: name -> text."""
        head = ", ".join(f"{tensor_type(s, t)} {n}" for n, s, t in outputs)
        args = ", ".join(f"{k} = {v}" for k, v in (arguments or {}).items())
        attrs = ", ".join(f"{k} = {v}" for k, v in (attributes or {}).items())
        line = (f"{head} = " if outputs else "") + f"{op_type}({args})"
        if attrs:
            line += f"[{attrs}]"
        self.lines.append(line + ";")
        self.op_types[op_type] = self.op_types.get(op_type, 0) + 1

    def output(self, name, shape, mil_type="fp32"):
        self.outputs.append((name, shape, mil_type))

    def text(self):
        params = []
        for name, shape, mil_type, kind in self.inputs:
            type_text = tensor_type(shape, mil_type)
            params.append(f"state<{type_text}> {name}" if kind == "state" else f"{type_text} {name}")
        body = "".join(f"            {line}\n" for line in self.lines)
        outs = ", ".join(n for n, _, _ in self.outputs)
        return (f"    func {self.name}<{self.opset}>({', '.join(params)}) {{\n{body}"
                f"        }} -> ({outs});\n")


def program_text(functions):
    header = ('program(1.3)\n[buildInfo = dict<string, string>({{"coremlc-component-MIL", "1"}, '
              '{"coremlc-version", "1"}})]\n{\n')
    return header + "".join(f.text() for f in functions) + "}"


def _schema(entries):
    schema = []
    for name, shape, mil_type in entries:
        fixed = [1 if d is None else d for d in shape]
        entry = {"dataType": SCHEMA_TYPES.get(mil_type, "Float32"), "isOptional": "0",
                 "type": "MultiArray", "shape": "[" + ", ".join(map(str, fixed)) + "]",
                 "name": name, "shortDescription": ""}
        if any(d is None for d in shape):
            entry["hasShapeFlexibility"] = "1"
            entry["shapeRange"] = "[" + ", ".join(
                "[1, -1]" if d is None else f"[{d}, {d}]" for d in shape) + "]"
        schema.append(entry)
    return schema


def _function_description(function):
    tensors = [(n, s, t) for n, s, t, k in function.inputs if k == "tensor"]
    states = [(n, s, t) for n, s, t, k in function.inputs if k == "state"]
    state_schema = _schema(states)
    for entry in state_schema:
        entry["type"] = "State"
    return {
        "inputSchema": _schema(tensors), "outputSchema": _schema(function.outputs),
        "stateSchema": state_schema,
        "mlProgramOperationTypeHistogram": {
            f"{function.opset.capitalize()}.{op}": n for op, n in sorted(function.op_types.items())},
    }


def metadata(functions, default_function=None, user_metadata=None, model_type="MLModelType_mlProgram"):
    main = next((f for f in functions if f.name == default_function), functions[0])
    about = {"metadataOutputVersion": "3.0", "specificationVersion": 9,
             "modelType": {"name": model_type}, "userDefinedMetadata": user_metadata or {},
             "author": "Sayl tests", "method": "predict"}
    about.update(_function_description(main))
    if len(functions) > 1 or default_function:
        about["functions"] = [dict(name=f.name, **_function_description(f)) for f in functions]
        about["defaultFunctionName"] = main.name
    return [about]


def container(spec_version=9, functions=1, model_type=502, description=b"\xa2\x06\x00"):
    """The binary coremldata.bin: header, the model description's size and bytes, and a
    16-byte trailer per function."""
    out = bytearray(struct.pack("<II", model_type, spec_version) + bytes(20))
    out += struct.pack("<II", 7, 0) + b"generic" + bytes([spec_version & 0xFF]) + bytes(31)
    out += struct.pack("<Q", len(description)) + description
    for _ in range(functions):
        out += struct.pack("<I", model_type) + bytes(12)
    return bytes(out)


def write_folder(folder, functions, weights=None, default_function=None, user_metadata=None,
                 model_type=502, metadata_model_type="MLModelType_mlProgram", mil=None,
                 description=b"\xa2\x06\x00"):
    os.makedirs(os.path.join(folder, "analytics"), exist_ok=True)
    with open(os.path.join(folder, "model.mil"), "w") as out:
        out.write(mil if mil is not None else program_text(functions))
    with open(os.path.join(folder, "metadata.json"), "w") as out:
        json.dump(metadata(functions, default_function, user_metadata, metadata_model_type), out,
                  indent=2)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as out:
        out.write(container(functions=len(functions), model_type=model_type,
                            description=description))
    with open(os.path.join(folder, "analytics", "coremldata.bin"), "wb") as out:
        out.write(struct.pack("<Q", 4) + b"none")
    if weights is not None:
        os.makedirs(os.path.join(folder, "weights"), exist_ok=True)
        with open(os.path.join(folder, "weights", "weight.bin"), "wb") as out:
            out.write(weights.bytes())
