"""Writes compiled ML Program folders from the documented formats, independently of the reader.

A folder Name.mlmodelc holds model.mil (the program as text), weights/weight.bin (the weight
blob file; some compilers name it weights.bin), coremldata.bin (the binary container),
metadata.json (the description as JSON) and analytics/coremldata.bin. Everything is printed as
the platform's compiler prints it: every operation named, const()[name = ..., val = ...],
floats in C99 hexadecimal with the shortest mantissa (0x1.ff8p-15, -0x1p+0), open dimensions as
"?" with the function's FlexibleShapeInformation, and histogram keys in camel case behind the
opset that defines the operation ("Ios18.writeState"). Needs numpy only.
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


def hex_float(value):
    """C99 hexadecimal as printf's %a writes it: no trailing zeros in the mantissa."""
    value = float(value)
    if np.isnan(value):
        return "nan"
    if np.isinf(value):
        return "-inf" if value < 0 else "inf"
    mantissa, exponent = value.hex().split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}p{exponent}"


def number_text(value, mil_type):
    if mil_type in ("fp16", "fp32", "fp64"):
        return hex_float(value)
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
    """A tensor in a weight file, as const values and constexpr attributes name them."""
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
        """outputs: [(name, shape, type)]; arguments and attributes: name -> text. Every
        operation is named, as the compiler names them (after its first output)."""
        head = ", ".join(f"{tensor_type(s, t)} {n}" for n, s, t in outputs)
        args = ", ".join(f"{k} = {v}" for k, v in (arguments or {}).items())
        attributes = dict(attributes or {})
        attributes.setdefault("name", string_literal(
            outputs[0][0] if outputs else f"{op_type}_{len(self.lines)}"))
        attrs = ", ".join(f"{k} = {v}" for k, v in sorted(attributes.items()))
        line = (f"{head} = " if outputs else "") + f"{op_type}({args})"
        if attrs:
            line += f"[{attrs}]"
        self.lines.append(line + ";")
        self.op_types[op_type] = self.op_types.get(op_type, 0) + 1

    def output(self, name, shape, mil_type="fp32"):
        self.outputs.append((name, shape, mil_type))

    def flexible_shape_information(self):
        """The attribute a function with open input dimensions carries: each such input's
        default shape and its ranges (an open upper bound is -1)."""
        flexible = [(n, s) for n, s, _, k in self.inputs if k == "tensor" and None in s]
        if not flexible:
            return ""
        defaults = ", ".join(
            "{" + f'"{n}", [' + ", ".join("1" if d is None else str(d) for d in s) + "]}"
            for n, s in flexible)
        ranges = ", ".join(
            "{" + f'"{n}", [' + ", ".join("[1, -1]" if d is None else f"[{d}, {d}]" for d in s)
            + "]}" for n, s in flexible)
        return (" [FlexibleShapeInformation = tuple<tuple<string, dict<string, tensor<int32, [?]>>>,"
                " tuple<string, dict<string, list<tensor<int32, [2]>, ?>>>>(((\"DefaultShapes\", "
                f"{{{defaults}}}), (\"RangeDims\", {{{ranges}}})))]")

    def text(self):
        params = []
        for name, shape, mil_type, kind in self.inputs:
            type_text = tensor_type(shape, mil_type)
            params.append(f"state<{type_text}> {name}" if kind == "state" else f"{type_text} {name}")
        body = "".join(f"            {line}\n" for line in self.lines)
        outs = ", ".join(n for n, _, _ in self.outputs)
        return (f"    func {self.name}<{self.opset}>({', '.join(params)})"
                f"{self.flexible_shape_information()} {{\n{body}"
                f"        }} -> ({outs});\n")


def program_text(functions):
    header = ('program(1.3)\n[buildInfo = dict<string, string>({{"coremlc-component-MIL", "1"}, '
              '{"coremlc-version", "1"}})]\n{\n')
    return header + "".join(f.text() for f in functions) + "}"


# Operations the later opsets took over unchanged: the compiler files them under the opset that
# last defined them.
LAST_DEFINED_IN = {"constexpr_affine_dequantize": "ios16", "constexpr_cast": "ios16",
                   "reduce_mean": "ios16"}
# Operations the compiler lists without an opset, capitalised.
WITHOUT_OPSET = {"range_1d", "shape", "tile"}


def histogram_key(op_type, opset):
    """"Ios17.sliceByIndex" for slice_by_index in an ios17 function, "Range1d" for range_1d."""
    head, *rest = op_type.split("_")
    camel = head + "".join(p[:1].upper() + p[1:] for p in rest)
    if op_type in WITHOUT_OPSET:
        return camel[:1].upper() + camel[1:]
    defining = opset
    last = LAST_DEFINED_IN.get(op_type)
    if last is not None and int(last[3:]) < int(opset[3:]):
        defining = last
    return defining.capitalize() + "." + camel


def _schema(entries, kind="MultiArray"):
    schema = []
    for name, shape, mil_type in entries:
        fixed = [1 if d is None else d for d in shape]
        data_type = SCHEMA_TYPES.get(mil_type, "Float32")
        entry = {"hasShapeFlexibility": "0", "isOptional": "0", "dataType": data_type,
                 "formattedType": f"{kind} ({data_type} {' × '.join(map(str, fixed))})",
                 "shortDescription": "", "shape": "[" + ", ".join(map(str, fixed)) + "]",
                 "name": name, "type": kind}
        if any(d is None for d in shape):
            entry["hasShapeFlexibility"] = "1"
            entry["shapeRange"] = "[" + ", ".join(
                "[1, -1]" if d is None else f"[{d}, {d}]" for d in shape) + "]"
        schema.append(entry)
    return schema


def _function_description(function):
    tensors = [(n, s, t) for n, s, t, k in function.inputs if k == "tensor"]
    states = [(n, s, t) for n, s, t, k in function.inputs if k == "state"]
    histogram = {}
    for op, n in function.op_types.items():
        key = histogram_key(op, function.opset)
        histogram[key] = histogram.get(key, 0) + n
    return {
        "inputSchema": _schema(tensors), "outputSchema": _schema(function.outputs),
        "stateSchema": _schema(states, "State"),
        "mlProgramOperationTypeHistogram": dict(sorted(histogram.items())),
    }


def metadata(functions, default_function=None, user_metadata=None, model_type="MLModelType_mlProgram",
             function_list=None):
    """The description as the compiler writes it: the default function's features and
    histogram at the top, and, for several functions or an ios18 program (function_list None),
    each function under "functions" with "defaultFunctionName"."""
    main = next((f for f in functions if f.name == default_function), functions[0])
    about = {"metadataOutputVersion": "3.0", "specificationVersion": 9,
             "modelType": {"name": model_type}, "userDefinedMetadata": user_metadata or {},
             "author": "Sayl tests", "method": "predict", "isUpdatable": "0",
             "computePrecision": "Mixed (Float32, Int32)", "modelParameters": []}
    about.update(_function_description(main))
    if function_list is None:
        function_list = len(functions) > 1 or any(f.opset == "ios18" for f in functions)
    if function_list:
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
                 description=b"\xa2\x06\x00", weight_file="weight.bin", function_list=None,
                 container_bytes=None):
    os.makedirs(os.path.join(folder, "analytics"), exist_ok=True)
    with open(os.path.join(folder, "model.mil"), "w") as out:
        out.write(mil if mil is not None else program_text(functions))
    with open(os.path.join(folder, "metadata.json"), "w") as out:
        json.dump(metadata(functions, default_function, user_metadata, metadata_model_type,
                           function_list), out, indent=2, ensure_ascii=False)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as out:
        out.write(container_bytes if container_bytes is not None else container(
            functions=len(functions), model_type=model_type, description=description))
    with open(os.path.join(folder, "analytics", "coremldata.bin"), "wb") as out:
        out.write(struct.pack("<Q", 4) + b"none")
    if weights is not None:
        os.makedirs(os.path.join(folder, "weights"), exist_ok=True)
        with open(os.path.join(folder, "weights", weight_file), "wb") as out:
            out.write(weights.bytes())
