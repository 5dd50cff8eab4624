"""Compiled ML Program folders written out by hand as the platform's compiler prints them.

Each model.mil is literal text in the compiler's own forms (program(1.0) with typed scalars
such as tensor<int32, []>(0), program(1.3) with int32(0) and string("..."), every operation
named, const()[name = ..., val = ...], BLOBFILE(path = ..., offset = ...) in constexpr
attributes and const values, C99 hexadecimal floats with the shortest mantissa, fp16 state
pairs, open dimensions with FlexibleShapeInformation), and each metadata.json is the
compiler's layout: histogram keys in camel case behind the opset that defines the operation,
and "functions" with "defaultFunctionName". Only the weight blobs and the container come
from program_format's writers of those documented binary layouts. Needs numpy only.
"""

import json
import os
import struct

import numpy as np

import program_format as pf

BUILD_INFO_1_3 = ('[buildInfo = dict<string, string>({{"coremlc-component-MIL", "3402.3.1"}, '
                  '{"coremlc-version", "3402.4.1"}})]')
BUILD_INFO_1_0 = ('[buildInfo = dict<tensor<string, []>, tensor<string, []>>('
                  '{{"coremlc-component-MIL", "3304.5.2"}, {"coremlc-version", "3304.6.2"}})]')
AVAILABILITY_18 = {"macOS": "15.0", "tvOS": "18.0", "visionOS": "2.0", "watchOS": "11.0",
                   "iOS": "18.0", "macCatalyst": "18.0"}
AVAILABILITY_17 = {"macOS": "14.0", "tvOS": "17.0", "visionOS": "1.0", "watchOS": "10.0",
                   "iOS": "17.0", "macCatalyst": "17.0"}


def feature(name, shape, data_type="Float32", kind="MultiArray", ranges=None):
    """One schema entry as the compiler prints it; `ranges` marks a flexible shape."""
    entry = {"hasShapeFlexibility": "0", "isOptional": "0", "dataType": data_type,
             "formattedType": f"{kind} ({data_type} {' × '.join(map(str, shape))})",
             "shortDescription": "", "shape": "[" + ", ".join(map(str, shape)) + "]",
             "name": name, "type": kind}
    if kind == "State":
        del entry["hasShapeFlexibility"]
    if ranges is not None:
        entry["hasShapeFlexibility"] = "1"
        entry["shapeFlexibility"] = " × ".join(
            str(low) if low == high else f"{low}...{high}" for low, high in ranges)
        entry["shapeRange"] = "[" + ", ".join(f"[{low}, {high}]" for low, high in ranges) + "]"
    return entry


def function_entry(name, inputs, outputs, histogram, states=()):
    return {"computePrecision": "Mixed (Float16, Float32, Int32)", "outputSchema": outputs,
            "stateSchema": list(states), "name": name,
            "mlProgramOperationTypeHistogram": histogram, "inputSchema": inputs}


def metadata(inputs, outputs, histogram, availability, format_version=9, states=(), functions=None,
             default_function=None):
    about = {"metadataOutputVersion": "3.0", "shortDescription": "", "outputSchema": outputs,
             "storagePrecision": "Mixed (Float16, Int4, Int8)", "modelParameters": [],
             "author": "", "specificationVersion": format_version, "license": "",
             "stateSchema": list(states), "mlProgramOperationTypeHistogram": histogram,
             "computePrecision": "Mixed (Float16, Float32, Int32)", "isUpdatable": "0",
             "availability": availability, "modelType": {"name": "MLModelType_mlProgram"},
             "inputSchema": inputs, "userDefinedMetadata": {}, "generatedClassName": "model",
             "method": "predict"}
    if functions is not None:
        about["functions"] = functions
        about["defaultFunctionName"] = default_function
    return json.dumps([about], indent=2, separators=(",", " : "), ensure_ascii=False)


def write(out, name, mil, metadata_text, weights=None, weight_file="weight.bin",
          container_bytes=None):
    folder = os.path.join(out, name + ".mlmodelc")
    os.makedirs(os.path.join(folder, "analytics"), exist_ok=True)
    with open(os.path.join(folder, "model.mil"), "w") as f:
        f.write(mil)
    with open(os.path.join(folder, "metadata.json"), "w") as f:
        f.write(metadata_text)
    with open(os.path.join(folder, "coremldata.bin"), "wb") as f:
        f.write(container_bytes if container_bytes is not None else pf.container())
    with open(os.path.join(folder, "analytics", "coremldata.bin"), "wb") as f:
        f.write(struct.pack("<Q", 4) + b"none")
    if weights is not None:
        os.makedirs(os.path.join(folder, "weights"), exist_ok=True)
        with open(os.path.join(folder, "weights", weight_file), "wb") as f:
            f.write(weights.bytes())
    return name + ".mlmodelc"


def hexes(values):
    return ", ".join(pf.hex_float(v) for v in np.asarray(values).reshape(-1).tolist())


def half_state_pair(out):
    """A key and a value cache in fp16 states, each updated as the converter lowers an
    in-place cache update (write_state, then read_state of what was written)."""
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func main<ios18>(tensor<fp16, [1, 2]> key, state<tensor<fp16, [1, 2]>> key_cache, tensor<fp16, [1, 2]> value, state<tensor<fp16, [1, 2]>> value_cache) {{
            tensor<fp16, [1, 2]> read_state_0 = read_state(input = key_cache)[name = string("read_state_0")];
            tensor<fp16, [1, 2]> keys_cast_fp16 = add(x = read_state_0, y = key)[name = string("keys_cast_fp16")];
            write_state(data = keys_cast_fp16, input = key_cache)[name = string("coreml_update_state_0_write_state")];
            tensor<fp16, [1, 2]> coreml_update_state_0 = read_state(input = key_cache)[name = string("coreml_update_state_0")];
            tensor<fp16, [1, 2]> read_state_1 = read_state(input = value_cache)[name = string("read_state_1")];
            tensor<fp16, [1, 2]> values_cast_fp16 = add(x = read_state_1, y = value)[name = string("values_cast_fp16")];
            write_state(data = values_cast_fp16, input = value_cache)[name = string("coreml_update_state_1_write_state")];
            tensor<fp16, [1, 2]> coreml_update_state_1 = read_state(input = value_cache)[name = string("coreml_update_state_1")];
            tensor<fp16, [1, 2]> mixed_cast_fp16 = add(x = coreml_update_state_0, y = coreml_update_state_1)[name = string("mixed_cast_fp16")];
            fp16 var_14_to_fp16 = const()[name = string("op_14_to_fp16"), val = fp16(0x1p-1)];
            tensor<fp16, [1, 2]> scaled_cast_fp16 = mul(x = mixed_cast_fp16, y = var_14_to_fp16)[name = string("scaled_cast_fp16")];
            string scaled_cast_fp16_to_fp32_dtype_0 = const()[name = string("scaled_cast_fp16_to_fp32_dtype_0"), val = string("fp32")];
            tensor<fp32, [1, 2]> mixed = cast(dtype = scaled_cast_fp16_to_fp32_dtype_0, x = scaled_cast_fp16)[name = string("cast_0")];
        }} -> (mixed);
}}"""
    inputs = [feature("key", [1, 2], "Float16"), feature("value", [1, 2], "Float16")]
    outputs = [feature("mixed", [1, 2])]
    states = [feature("key_cache", [1, 2], "Float16", "State"),
              feature("value_cache", [1, 2], "Float16", "State")]
    histogram = {"Ios18.add": 3, "Ios18.cast": 1, "Ios18.const": 2, "Ios18.mul": 1,
                 "Ios18.readState": 4, "Ios18.writeState": 2}
    text = metadata(inputs, outputs, histogram, AVAILABILITY_18, states=states,
                    functions=[function_entry("main", inputs, outputs, histogram, states)],
                    default_function="main")
    key, value = np.array([[1.0, 2.0]]), np.array([[3.0, 4.0]])
    # Two predictions on one state: each cache holds twice its input.
    return write(out, "PrintedHalfStatePair", mil, text), {"key": key, "value": value}, {
        "mixed": (2 * key + 2 * value) * 0.5}, 2, 0


def affine_dequantized(out):
    """The older compression op, all of its data in weights/weights.bin, in an ios17 function:
    the histogram files it under the opset that defines it."""
    rows, columns = 12, 12
    rng = np.random.default_rng(11)
    quantized = rng.integers(-128, 128, size=(rows, columns)).astype(np.int8)
    scale = (rng.uniform(0.01, 0.05, size=rows)).astype(np.float16)
    zero_point = rng.integers(-3, 4, size=rows).astype(np.int8)
    bias = rng.uniform(-1, 1, size=rows).astype(np.float16)
    weights = pf.WeightFile()
    at_q = weights.add(quantized, "int8")
    at_s = weights.add(scale, "fp16")
    at_z = weights.add(zero_point, "int8")
    at_b = weights.add(bias, "fp16")
    blob = 'BLOBFILE(path = tensor<string, []>("@model_path/weights/weights.bin"), offset = tensor<uint64, []>({}))'
    mil = f"""program(1.0)
{BUILD_INFO_1_0}
{{
    func main<ios17>(tensor<fp32, [1, {columns}]> x) {{
            tensor<string, []> x_to_fp16_dtype_0 = const()[name = tensor<string, []>("x_to_fp16_dtype_0"), val = tensor<string, []>("fp16")];
            tensor<fp16, [{rows}, {columns}]> linear_0_weight_to_fp16_dequantized = constexpr_affine_dequantize()[axis = tensor<int32, []>(0), name = tensor<string, []>("linear_0_weight_to_fp16_dequantized"), quantized_data = tensor<int8, [{rows}, {columns}]>({blob.format(at_q)}), scale = tensor<fp16, [{rows}]>({blob.format(at_s)}), zero_point = tensor<int8, [{rows}]>({blob.format(at_z)})];
            tensor<fp16, [{rows}]> linear_0_bias_to_fp16 = const()[name = tensor<string, []>("linear_0_bias_to_fp16"), val = tensor<fp16, [{rows}]>({blob.format(at_b)})];
            tensor<fp16, [1, {columns}]> x_to_fp16 = cast(dtype = x_to_fp16_dtype_0, x = x)[name = tensor<string, []>("cast_1")];
            tensor<fp16, [1, {rows}]> linear_0_cast_fp16 = linear(bias = linear_0_bias_to_fp16, weight = linear_0_weight_to_fp16_dequantized, x = x_to_fp16)[name = tensor<string, []>("linear_0_cast_fp16")];
            tensor<string, []> linear_0_cast_fp16_to_fp32_dtype_0 = const()[name = tensor<string, []>("linear_0_cast_fp16_to_fp32_dtype_0"), val = tensor<string, []>("fp32")];
            tensor<fp32, [1, {rows}]> y = cast(dtype = linear_0_cast_fp16_to_fp32_dtype_0, x = linear_0_cast_fp16)[name = tensor<string, []>("cast_2")];
        }} -> (y);
}}"""
    histogram = {"Ios17.cast": 2, "Ios17.const": 3, "Ios17.linear": 1,
                 "Ios16.constexprAffineDequantize": 1}
    text = metadata([feature("x", [1, columns])], [feature("y", [1, rows])], histogram,
                    AVAILABILITY_17, format_version=8)
    x = rng.uniform(-1, 1, size=(1, columns)).astype(np.float16).astype(np.float32)
    w = (quantized.astype(np.float32) - zero_point[:, None]) * scale.astype(np.float32)[:, None]
    w = w.astype(np.float16).astype(np.float32)
    return write(out, "PrintedAffineDequantize", mil, text, weights, "weights.bin"), {"x": x}, {
        "y": x @ w.T + bias.astype(np.float32)}, 1, 1e-5


def blockwise(out):
    """int4 weights in blocks of four columns, each with an fp16 scale, given to the op through
    const variables as the ios18 compression ops take them."""
    rng = np.random.default_rng(12)
    quantized = rng.integers(-8, 8, size=(4, 8)).astype(np.int8)
    scale = rng.uniform(0.1, 0.5, size=(4, 2)).astype(np.float16)
    weights = pf.WeightFile()
    at = weights.add(quantized, "int4")
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func main<ios18>(tensor<fp16, [2, 8]> x) {{
            tensor<int4, [4, 8]> w_quantized = const()[name = string("w_quantized"), val = tensor<int4, [4, 8]>(BLOBFILE(path = string("@model_path/weights/weight.bin"), offset = uint64({at})))];
            tensor<fp16, [4, 2]> w_scale = const()[name = string("w_scale"), val = tensor<fp16, [4, 2]>([{hexes(scale)}])];
            tensor<fp16, [4, 8]> w = constexpr_blockwise_shift_scale(data = w_quantized, scale = w_scale)[name = string("w")];
            tensor<fp16, [2, 4]> y = linear(weight = w, x = x)[name = string("linear_0")];
        }} -> (y);
}}"""
    histogram = {"Ios18.const": 2, "Ios18.constexprBlockwiseShiftScale": 1, "Ios18.linear": 1}
    inputs, outputs = [feature("x", [2, 8], "Float16")], [feature("y", [2, 4], "Float16")]
    text = metadata(inputs, outputs, histogram, AVAILABILITY_18,
                    functions=[function_entry("main", inputs, outputs, histogram)],
                    default_function="main")
    x = rng.uniform(-1, 1, size=(2, 8)).astype(np.float16).astype(np.float32)
    w = quantized * np.repeat(scale.astype(np.float32), 4, axis=1)
    return write(out, "PrintedBlockwise", mil, text, weights), {"x": x}, {"y": x @ w.T}, 1, 1e-3


def half_subnormals(out):
    """fp16 constants below the smallest normal number, and signed zero, as %a prints them."""
    tiny = np.float16(np.ldexp(1023.0, -24))  # 0x1.ff8p-15, the largest subnormal
    signs = np.array([-1.0, np.ldexp(1.0, -24), 3.0, -0.0], np.float16)
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func main<ios18>(tensor<fp16, [4]> x) {{
            tensor<fp16, [4]> signs_to_fp16 = const()[name = string("signs_to_fp16"), val = tensor<fp16, [4]>([{hexes(signs)}])];
            tensor<fp16, [4]> scaled_cast_fp16 = mul(x = x, y = signs_to_fp16)[name = string("scaled_cast_fp16")];
            fp16 var_7_to_fp16 = const()[name = string("op_7_to_fp16"), val = fp16({pf.hex_float(tiny)})];
            tensor<fp16, [4]> y = add(x = scaled_cast_fp16, y = var_7_to_fp16)[name = string("y")];
        }} -> (y);
}}"""
    assert "0x1.ff8p-15" in mil and "-0x1p+0" in mil and "-0x0p+0" in mil
    histogram = {"Ios18.add": 1, "Ios18.const": 2, "Ios18.mul": 1}
    inputs, outputs = [feature("x", [4], "Float16")], [feature("y", [4], "Float16")]
    text = metadata(inputs, outputs, histogram, AVAILABILITY_18,
                    functions=[function_entry("main", inputs, outputs, histogram)],
                    default_function="main")
    x = np.array([0.0, 2.0, 0.0, 4.0], np.float32)
    # Every sum is exact in fp16: tiny alone, and 2 * 2^-24 + tiny = 2^-14 + 2^-24.
    y = (x.astype(np.float64) * signs.astype(np.float64) + float(tiny)).astype(np.float16)
    return write(out, "PrintedHalfSubnormals", mil, text), {"x": x}, {"y": y}, 1, 0


def flexible_shape(out):
    """An open row count with the function's FlexibleShapeInformation and the schema's range;
    the histogram spells range_1d in a way this runtime's rule does not, which says nothing
    about the program."""
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func main<ios17>(tensor<fp32, [?, 4]> x) [FlexibleShapeInformation = tuple<tuple<string, dict<string, tensor<int32, [?]>>>, tuple<string, dict<string, list<tensor<int32, [2]>, ?>>>>((("DefaultShapes", {{{{"x", [1, 4]}}}}), ("RangeDims", {{{{"x", [[1, 20], [4, 4]]}}}})))] {{
            int32 var_4 = const()[name = string("op_4"), val = int32(0)];
            int32 var_5 = const()[name = string("op_5"), val = int32(4)];
            int32 var_6 = const()[name = string("op_6"), val = int32(1)];
            tensor<int32, [4]> positions = range_1d(end = var_5, start = var_4, step = var_6)[name = string("positions")];
            string positions_to_fp32_dtype_0 = const()[name = string("positions_to_fp32_dtype_0"), val = string("fp32")];
            tensor<fp32, [4]> ramp = cast(dtype = positions_to_fp32_dtype_0, x = positions)[name = string("cast_0")];
            tensor<fp32, [?, 4]> shifted = sub(x = x, y = ramp)[name = string("shifted")];
            tensor<fp32, [?, 4]> y = relu(x = shifted)[name = string("y")];
        }} -> (y);
}}"""
    histogram = {"Ios17.cast": 1, "Ios17.const": 4, "Ios17.range1D": 1, "Ios17.relu": 1,
                 "Ios17.sub": 1}
    text = metadata([feature("x", [1, 4], ranges=[(1, 20), (4, 4)])],
                    [feature("y", [1, 4], ranges=[(1, 20), (4, 4)])], histogram,
                    AVAILABILITY_17, format_version=8)
    x = np.arange(12, dtype=np.float32).reshape(3, 4) * 0.5 - 1
    return write(out, "PrintedFlexibleShape", mil, text), {"x": x}, {
        "y": np.maximum(x - np.arange(4, dtype=np.float32), 0)}, 1, 0


def two_functions(out):
    """Two functions over one weight file; the description names the second as default."""
    weights = pf.WeightFile()
    table = np.array([[1.0, -1.0, 0.5], [2.0, 0.25, -3.0]], np.float16)
    at = weights.add(table, "fp16")
    const = (f'tensor<fp16, [2, 3]> table_to_fp16 = const()[name = string("table_to_fp16"), val = '
             f'tensor<fp16, [2, 3]>(BLOBFILE(path = string("@model_path/weights/weight.bin"), '
             f'offset = uint64({at})))];')
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func embed<ios18>(tensor<int32, [1]> token) {{
            {const}
            int32 embedded_axis_0 = const()[name = string("embedded_axis_0"), val = int32(0)];
            int32 embedded_batch_dims_0 = const()[name = string("embedded_batch_dims_0"), val = int32(0)];
            bool embedded_validate_indices_0 = const()[name = string("embedded_validate_indices_0"), val = bool(false)];
            tensor<fp16, [1, 3]> embedded = gather(axis = embedded_axis_0, batch_dims = embedded_batch_dims_0, indices = token, validate_indices = embedded_validate_indices_0, x = table_to_fp16)[name = string("embedded")];
        }} -> (embedded);
    func project<ios18>(tensor<fp16, [1, 3]> hidden) {{
            {const}
            tensor<fp16, [1, 2]> projected = linear(weight = table_to_fp16, x = hidden)[name = string("projected")];
        }} -> (projected);
}}"""
    embed_histogram = {"Ios18.const": 4, "Ios18.gather": 1}
    project_histogram = {"Ios18.const": 1, "Ios18.linear": 1}
    embed_in = [feature("token", [1], "Int32")]
    embed_out = [feature("embedded", [1, 3], "Float16")]
    project_in = [feature("hidden", [1, 3], "Float16")]
    project_out = [feature("projected", [1, 2], "Float16")]
    text = metadata(project_in, project_out, project_histogram, AVAILABILITY_18,
                    functions=[function_entry("embed", embed_in, embed_out, embed_histogram),
                               function_entry("project", project_in, project_out,
                                              project_histogram)],
                    default_function="project")
    hidden = np.array([[1.0, 2.0, -1.0]], np.float32)
    return write(out, "PrintedTwoFunctions", mil, text, weights), {"hidden": hidden}, {
        "projected": hidden @ table.astype(np.float32).T}, 1, 1e-3


def newer_container(out):
    """A container whose header this reader does not know past the model type (a newer
    compiler's layout): metadata.json describes the model."""
    mil = f"""program(1.3)
{BUILD_INFO_1_3}
{{
    func main<ios18>(tensor<fp32, [3]> x) {{
            tensor<fp32, [3]> y = relu(x = x)[name = string("y")];
        }} -> (y);
}}"""
    histogram = {"Ios18.relu": 1}
    inputs, outputs = [feature("x", [3])], [feature("y", [3])]
    text = metadata(inputs, outputs, histogram, AVAILABILITY_18,
                    functions=[function_entry("main", inputs, outputs, histogram)],
                    default_function="main")
    header = bytearray(pf.container())
    header[0x4B:0x53] = struct.pack("<Q", 0x7FFFFFFF00000000)  # a field this reader reads as a size
    x = np.array([-1.0, 0.5, 2.0], np.float32)
    return write(out, "PrintedNewerContainer", mil, text, container_bytes=bytes(header)), {
        "x": x}, {"y": np.maximum(x, 0)}, 1, 0


# Each writer returns its folder, inputs, expected outputs, the number of predictions on one
# state, and the tolerance: none where fp32 and fp16 arithmetic agree exactly, fp16's rounding
# where the program's fp16 result is compared with its exact value.
FOLDERS = [half_state_pair, affine_dequantized, blockwise, half_subnormals, flexible_shape,
           two_functions, newer_container]
