#!/usr/bin/python3
"""Makes the compiled ML Program folders the program-translation tests load.

Usage: make_program_test_models.py OUTPUT_FOLDER

Each operation case is a folder Name.mlmodelc with one function; cases.json lists them with
their input files and the outputs a numpy reference of each operation's definition expects
(raw little-endian files). Other folders show states, functions and refusals. Needs numpy.
"""

import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compiler_printed_folders  # noqa: E402
import package_format as pkg  # noqa: E402
import program_format as pf  # noqa: E402

RNG = np.random.default_rng(7)
CASES = []


def rand(*shape, low=-2.0, high=2.0):
    return RNG.uniform(low, high, size=shape).astype(np.float32)


def case(out_dir, name, function, inputs, expected, weights=None, tolerance=1e-5):
    """Writes one case: `inputs` and `expected` map names to numpy arrays."""
    folder = os.path.join(out_dir, name + ".mlmodelc")
    pf.write_folder(folder, [function], weights)
    register(out_dir, name, name + ".mlmodelc", inputs, expected, tolerance)


def register(out_dir, name, folder, inputs, expected, tolerance=1e-5, predictions=1):
    """Lists a folder's case: its outputs after `predictions` predictions with these inputs
    (on one state, where the model has states)."""
    entry = {"name": name, "folder": folder, "inputs": {}, "outputs": {},
             "tolerance": tolerance, "predictions": predictions}
    for kind, arrays in (("inputs", inputs), ("outputs", expected)):
        for key, array in arrays.items():
            array = np.asarray(array)
            element = "int32" if array.dtype.kind in "iub" else "fp32"
            file_name = f"{name}.{kind}.{key}.bin"
            array.astype(np.int32 if element == "int32" else np.float32).tofile(
                os.path.join(out_dir, file_name))
            entry[kind][key] = {"shape": list(array.shape), "type": element, "file": file_name}
    CASES.append(entry)


def unary_case(out_dir, name, op_type, reference, x, arguments=None, tolerance=1e-5):
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("y", x.shape, "fp32")], op_type, dict({"x": "x"}, **(arguments or {})))
    f.output("y", x.shape)
    case(out_dir, name, f, {"x": x}, {"y": reference(x)}, tolerance=tolerance)


def binary_case(out_dir, name, op_type, reference, x, y, out_type="fp32", in_type="fp32"):
    f = pf.Function()
    f.input("x", x.shape, in_type)
    f.op([("z", reference(x, y).shape, out_type)], op_type, {"x": "x", "y": pf.literal(y, in_type)})
    f.output("z", reference(x, y).shape, out_type)
    case(out_dir, name, f, {"x": x}, {"z": reference(x, y)})


def elementwise_cases(out):
    x = rand(2, 3)
    y = rand(3)
    for op_type, reference in [("add", np.add), ("sub", np.subtract), ("mul", np.multiply),
                               ("maximum", np.maximum), ("minimum", np.minimum)]:
        binary_case(out, op_type, op_type, reference, x, y)
    binary_case(out, "real_div", "real_div", np.divide, x, np.array([0.5, -4.0, 3.0], np.float32))
    binary_case(out, "pow", "pow", np.power, np.abs(x) + 0.1, y)
    binary_case(out, "less", "less", lambda a, b: (a < b).astype(np.int32), x, y, "bool")
    # floor_div and mod round toward negative infinity, also for integers.
    xf = np.array([[-7.0, 7.0, -7.5], [6.0, -0.5, 2.0]], np.float32)
    yf = np.array([2.0, -2.0, 2.0], np.float32)
    binary_case(out, "floor_div_float", "floor_div", np.floor_divide, xf, yf)
    binary_case(out, "mod_float", "mod", np.mod, xf, yf)
    xi = np.array([[-7, 7, -8], [6, -1, 5]], np.int32)
    yi = np.array([2, -2, 3], np.int32)
    binary_case(out, "floor_div_int", "floor_div", np.floor_divide, xi, yi, "int32", "int32")
    binary_case(out, "mod_int", "mod", np.mod, xi, yi, "int32", "int32")

    positive = np.array([0.0, 1e-3, 1.0, 4.0], np.float32)
    unary_case(out, "log_default_epsilon", "log", lambda v: np.log(v + 1e-45).astype(np.float32),
               positive, tolerance=1e-4)
    unary_case(out, "log_epsilon", "log", lambda v: np.log(v + 0.5), positive,
               {"epsilon": "fp32(0x1p-1)"})
    unary_case(out, "rsqrt_default_epsilon", "rsqrt", lambda v: 1 / np.sqrt(v + 1e-12),
               positive[1:])
    unary_case(out, "inverse_default_epsilon", "inverse", lambda v: 1 / (v + 1e-4), positive)
    unary_case(out, "square", "square", np.square, x)
    erf = np.vectorize(math.erf)
    for op_type, reference in [
            ("relu", lambda v: np.maximum(v, 0)), ("sigmoid", lambda v: 1 / (1 + np.exp(-v))),
            ("tanh", np.tanh), ("exp", np.exp), ("abs", np.abs), ("floor", np.floor),
            ("ceil", np.ceil), ("sin", np.sin), ("cos", np.cos), ("sign", np.sign),
            ("erf", lambda v: erf(v).astype(np.float32)),
            ("silu", lambda v: v / (1 + np.exp(-v))),
            ("softplus", lambda v: np.log1p(np.exp(v)))]:
        unary_case(out, op_type, op_type, reference, x)
    unary_case(out, "sqrt", "sqrt", np.sqrt, np.abs(x))
    for op_type, reference in [("tan", np.tan), ("atan", np.arctan), ("sinh", np.sinh),
                               ("cosh", np.cosh), ("exp2", np.exp2)]:
        unary_case(out, op_type, op_type, reference, x * 0.5)
    unary_case(out, "elu", "elu", lambda v: np.where(v > 0, v, 0.5 * (np.exp(v) - 1)), x,
               {"alpha": "fp32(0x1p-1)"})
    unary_case(out, "gelu_exact", "gelu", lambda v: 0.5 * v * (1 + erf(v / math.sqrt(2))), x)
    unary_case(out, "gelu_tanh", "gelu",
               lambda v: 0.5 * v * (1 + np.tanh(math.sqrt(2 / math.pi) * (v + 0.044715 * v ** 3))),
               x, {"mode": pf.string_literal("TANH_APPROXIMATION")})
    unary_case(out, "clip", "clip", lambda v: np.clip(v, -0.5, 1.0), x,
               {"alpha": "fp32(-0x1p-1)", "beta": "fp32(0x1p+0)"})
    unary_case(out, "softmax_default_axis", "softmax",
               lambda v: np.exp(v) / np.exp(v).sum(-1, keepdims=True), x)
    unary_case(out, "softmax_axis0", "softmax",
               lambda v: np.exp(v) / np.exp(v).sum(0, keepdims=True), x, {"axis": "int32(0)"})


def shape_cases(out):
    x = rand(2, 3, 4)

    def one(name, op_type, arguments, reference, out_type="fp32", tolerance=1e-5):
        f = pf.Function()
        f.input("x", x.shape)
        expected = reference(x)
        f.op([("y", expected.shape, out_type)], op_type, dict({"x": "x"}, **arguments))
        f.output("y", expected.shape, out_type)
        case(out, name, f, {"x": x}, {"y": expected}, tolerance=tolerance)

    one("reshape", "reshape", {"shape": pf.literal(np.array([4, -1], np.int32), "int32")},
        lambda v: v.reshape(4, -1))
    one("transpose", "transpose", {"perm": pf.literal(np.array([2, 0, 1], np.int32), "int32")},
        lambda v: v.transpose(2, 0, 1))
    one("expand_dims", "expand_dims", {"axes": pf.literal(np.array([0, -1], np.int32), "int32")},
        lambda v: v[None, ..., None])
    one("reduce_mean_default_keep_dims", "reduce_mean",
        {"axes": pf.literal(np.array([-1], np.int32), "int32")}, lambda v: v.mean(-1))
    one("reduce_sum_keep_dims", "reduce_sum",
        {"axes": pf.literal(np.array([1], np.int32), "int32"), "keep_dims": "bool(true)"},
        lambda v: v.sum(1, keepdims=True))
    one("reduce_max_all", "reduce_max", {}, lambda v: np.array(v.max()))
    one("reduce_argmax", "reduce_argmax", {"axis": "int32(-1)"},
        lambda v: v.argmax(-1).astype(np.int32), "int32")
    one("layer_norm_trailing", "layer_norm",
        {"axes": pf.literal(np.array([-1], np.int32), "int32"),
         "gamma": pf.literal(np.arange(1, 5, dtype=np.float32)),
         "beta": pf.literal(np.full(4, 0.5, np.float32))},
        lambda v: (v - v.mean(-1, keepdims=True)) / np.sqrt(v.var(-1, keepdims=True) + 1e-5)
        * np.arange(1, 5, dtype=np.float32) + 0.5, tolerance=1e-4)
    # Normalising a middle axis: gamma has that axis's size and broadcasts over the others.
    one("layer_norm_middle_axis", "layer_norm",
        {"axes": pf.literal(np.array([1], np.int32), "int32"),
         "gamma": pf.literal(np.array([1.0, 2.0, 3.0], np.float32)),
         "epsilon": "fp32(0x1p-4)"},
        lambda v: (v - v.mean(1, keepdims=True)) / np.sqrt(v.var(1, keepdims=True) + 0.0625)
        * np.array([1.0, 2.0, 3.0], np.float32)[None, :, None], tolerance=1e-4)
    # pad pads the trailing dimensions its list covers.
    one("reverse", "reverse", {"axes": pf.literal(np.array([0, 2], np.int32), "int32")},
        lambda v: v[::-1, :, ::-1])
    one("reduce_prod", "reduce_prod", {"axes": pf.literal(np.array([2], np.int32), "int32")},
        lambda v: v.prod(2))
    one("reduce_l2_norm", "reduce_l2_norm",
        {"axes": pf.literal(np.array([0, 1], np.int32), "int32"), "keep_dims": "bool(true)"},
        lambda v: np.sqrt((v * v).sum((0, 1), keepdims=True)))
    one("max_pool_custom_pad", "max_pool",
        {"kernel_sizes": pf.literal(np.array([2], np.int32), "int32"),
         "strides": pf.literal(np.array([2], np.int32), "int32"),
         "pad_type": pf.string_literal("custom"),
         "pad": pf.literal(np.array([1, 1], np.int32), "int32")},
        lambda v: np.pad(v, [(0, 0), (0, 0), (1, 1)], constant_values=-np.inf)
        .reshape(2, 3, 3, 2).max(-1))
    one("avg_pool_excluding_padding", "avg_pool",
        {"kernel_sizes": pf.literal(np.array([2], np.int32), "int32"),
         "strides": pf.literal(np.array([2], np.int32), "int32"),
         "pad_type": pf.string_literal("custom"),
         "pad": pf.literal(np.array([1, 1], np.int32), "int32"),
         "exclude_padding_from_average": "bool(true)"},
        lambda v: np.concatenate([v[..., :1], (v[..., 1:2] + v[..., 2:3]) / 2, v[..., 3:]], -1))
    one("pad_trailing_constant", "pad",
        {"pad": pf.literal(np.array([1, 2], np.int32), "int32"), "constant_val": "fp32(0x1.8p+0)"},
        lambda v: np.pad(v, [(0, 0), (0, 0), (1, 2)], constant_values=1.5))
    one("pad_reflect", "pad",
        {"pad": pf.literal(np.array([1, 0, 2, 1], np.int32), "int32"),
         "mode": pf.string_literal("reflect")},
        lambda v: np.pad(v, [(0, 0), (1, 0), (2, 1)], mode="reflect"))

    def slice_case(name, begin, end, stride, begin_mask, end_mask, squeeze_mask, reference):
        i32 = lambda v: pf.literal(np.array(v, np.int32), "int32")  # noqa: E731
        b = lambda v: pf.literal(np.array(v, np.bool_), "bool")  # noqa: E731
        one(name, "slice_by_index",
            {"begin": i32(begin), "end": i32(end), "stride": i32(stride),
             "begin_mask": b(begin_mask), "end_mask": b(end_mask),
             "squeeze_mask": b(squeeze_mask)}, reference)

    slice_case("slice_plain", [0, 1, 1], [2, 3, 3], [1, 1, 1], [False] * 3, [False] * 3,
               [False] * 3, lambda v: v[0:2, 1:3, 1:3])
    slice_case("slice_masks", [1, 1, 3], [0, 3, 0], [1, 1, 2], [True, False, True],
               [True, False, True], [False] * 3, lambda v: v[:, 1:3, 0::2])
    slice_case("slice_negative_stride", [0, 0, -1], [0, 0, 0], [1, 1, -1], [True, True, False],
               [True, True, True], [False] * 3, lambda v: v[:, :, ::-1])
    slice_case("slice_squeeze", [1, 0, -1], [2, 3, 0], [1, 1, 1], [False] * 3,
               [False, True, False], [True, False, True], lambda v: v[1, :, -1])


def weight_cases(out):
    x = rand(2, 4)
    weights = pf.WeightFile()
    w32 = rand(3, 4)
    w16 = rand(3, 4).astype(np.float16)
    at32 = weights.add(w32, "fp32")
    at16 = weights.add(w16, "fp16")
    bias = rand(3)
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("w32", w32.shape, "fp32")], "const", attributes={
        "name": pf.string_literal("w32"), "val": pf.blob_literal(w32.shape, "fp32", at32)})
    f.op([("w16", w16.shape, "fp16")], "const", attributes={
        "name": pf.string_literal("w16"), "val": pf.blob_literal(w16.shape, "fp16", at16)})
    f.op([("a", (2, 3), "fp32")], "linear", {"x": "x", "weight": "w32", "bias": pf.literal(bias)})
    f.op([("b", (2, 3), "fp32")], "matmul",
         {"x": "x", "y": "w16", "transpose_x": "bool(false)", "transpose_y": "bool(true)"})
    f.output("a", (2, 3))
    f.output("b", (2, 3))
    case(out, "linear_and_matmul_weights", f, {"x": x},
         {"a": x @ w32.T + bias, "b": x @ w16.astype(np.float32).T}, weights, 1e-4)

    # Per-channel affine dequantisation of int8 weights, decoded at load.
    q = RNG.integers(-128, 127, size=(3, 2)).astype(np.int8)
    scale = np.array([0.5, 0.25, 2.0], np.float32)
    zero = np.array([1, -2, 0], np.int8)
    weights = pf.WeightFile()
    at = weights.add(q, "int8")
    f = pf.Function()
    f.input("x", (3, 2))
    f.op([("w", (3, 2), "fp32")], "constexpr_affine_dequantize", attributes={
        "axis": "int32(0)", "quantized_data": pf.blob_literal((3, 2), "int8", at),
        "scale": pf.literal(scale), "zero_point": pf.literal(zero, "int8")})
    f.op([("y", (3, 2), "fp32")], "add", {"x": "x", "y": "w"})
    f.output("y", (3, 2))
    xq = rand(3, 2)
    case(out, "affine_dequantize_per_channel", f, {"x": xq},
         {"y": xq + (q.astype(np.float32) - zero[:, None]) * scale[:, None]}, weights)


def conv_reference(x, w, bias, strides, pads, groups):
    """pads: [(begin, end)] per spatial dimension."""
    x = np.pad(x, [(0, 0), (0, 0)] + list(pads))
    n, c, length = x.shape
    out_channels, per_group, k = w.shape
    out_length = (length - k) // strides + 1
    y = np.zeros((n, out_channels, out_length), np.float32)
    group_out = out_channels // groups
    for o in range(out_channels):
        g = o // group_out
        for t in range(out_length):
            window = x[:, g * per_group:(g + 1) * per_group, t * strides:t * strides + k]
            y[:, o, t] = (window * w[o]).sum(axis=(1, 2)) + bias[o]
    return y


def conv2d_reference(x, w, pads):
    """pads: ((top, bottom), (left, right)); stride 1, one group, no bias."""
    x = np.pad(x, [(0, 0), (0, 0)] + list(pads))
    n, _, height, width = x.shape
    out_channels, _, kh, kw = w.shape
    y = np.zeros((n, out_channels, height - kh + 1, width - kw + 1), np.float32)
    for i in range(y.shape[2]):
        for j in range(y.shape[3]):
            y[:, :, i, j] = np.einsum("nchw,ochw->no", x[:, :, i:i + kh, j:j + kw], w)
    return y


def conv_cases(out):
    x = rand(1, 4, 9)

    def one(name, w, groups, strides, pad_type, pad, pads):
        bias = rand(w.shape[0])
        expected = conv_reference(x, w, bias, strides, pads, groups)
        f = pf.Function()
        f.input("x", x.shape)
        arguments = {"x": "x", "weight": pf.literal(w), "bias": pf.literal(bias),
                     "strides": pf.literal(np.array([strides], np.int32), "int32"),
                     "pad_type": pf.string_literal(pad_type),
                     "dilations": pf.literal(np.array([1], np.int32), "int32"),
                     "groups": f"int32({groups})"}
        if pad is not None:
            arguments["pad"] = pf.literal(np.array(pad, np.int32), "int32")
        f.op([("y", expected.shape, "fp32")], "conv", arguments)
        f.output("y", expected.shape)
        case(out, name, f, {"x": x}, {"y": expected}, tolerance=1e-4)

    # The pad list is [begin, end] per dimension; an asymmetric pad shows the order.
    one("conv_custom_asymmetric_pad", rand(3, 4, 3), 1, 1, "custom", [2, 0], [(2, 0)])
    one("conv_depthwise_strided", rand(4, 1, 3), 4, 2, "valid", None, [(0, 0)])
    one("conv_same", rand(2, 4, 4), 1, 1, "same", None, [(1, 2)])

    # In two dimensions the pad orders differ: [top, bottom, left, right] here.
    x2 = rand(1, 2, 5, 6)
    w2 = rand(3, 2, 3, 2)
    expected = conv2d_reference(x2, w2, ((2, 0), (1, 3)))
    f = pf.Function()
    f.input("x", x2.shape)
    f.op([("y", expected.shape, "fp32")], "conv",
         {"x": "x", "weight": pf.literal(w2), "pad_type": pf.string_literal("custom"),
          "pad": pf.literal(np.array([2, 0, 1, 3], np.int32), "int32")})
    f.output("y", expected.shape)
    case(out, "conv2d_custom_pad_order", f, {"x": x2}, {"y": expected}, tolerance=1e-4)


def gather_cases(out):
    x = rand(5, 3)
    for name, index_type in (("gather_int32", "int32"), ("gather_int16", "int16")):
        indices = np.array([4, 0, 2, 2], np.int32)
        f = pf.Function()
        f.input("x", x.shape)
        f.op([("y", (4, 3), "fp32")], "gather",
             {"x": "x", "indices": pf.literal(indices, index_type), "axis": "int32(0)"})
        f.output("y", (4, 3))
        case(out, name, f, {"x": x}, {"y": x[indices]})
    a = rand(2, 3)
    b = rand(2, 1)
    f = pf.Function()
    f.input("a", a.shape)
    f.input("b", b.shape)
    f.op([("c", (2, 4), "fp32")], "concat", {"values": "(a, b)", "axis": "int32(-1)",
                                              "interleave": "bool(false)"})
    f.op([("d", (2, 4), "fp32")], "cast", {"x": "c", "dtype": pf.string_literal("fp32")})
    f.op([("s", (2, 2, 3), "fp32")], "stack", {"values": "(a, a)", "axis": "int32(1)"})
    f.output("d", (2, 4))
    f.output("s", (2, 2, 3))
    case(out, "concat_and_stack_lists", f, {"a": a, "b": b},
         {"d": np.concatenate([a, b], -1), "s": np.stack([a, a], 1)})


def sigmoid(v):
    return 1 / (1 + np.exp(-v))


def lstm_reference(x, h, c, w_ih, w_hh, bias, reverse=False):
    """The definition's gates in its own order: input, forget, output, cell."""
    size = h.shape[-1]
    steps = range(x.shape[0] - 1, -1, -1) if reverse else range(x.shape[0])
    outputs = []
    for t in steps:
        gates = x[t] @ w_ih.T + h @ w_hh.T + bias
        i, f, o, z = (gates[:, k * size:(k + 1) * size] for k in range(4))
        c = sigmoid(f) * c + sigmoid(i) * np.tanh(z)
        h = sigmoid(o) * np.tanh(c)
        outputs.append(h)
    if reverse:
        outputs.reverse()
    return np.stack(outputs), h, c


def sequence_cases(out):
    steps, batch, width, size = 5, 2, 3, 4
    x = rand(steps, batch, width)
    h0 = rand(batch, size)
    c0 = rand(batch, size)
    w_ih = rand(4 * size, width)
    w_hh = rand(4 * size, size)
    bias = rand(4 * size)
    for name, reverse, sequence in (("lstm_sequence", False, True),
                                    ("lstm_last_step_reverse", True, False)):
        all_h, h, c = lstm_reference(x, h0, c0, w_ih, w_hh, bias, reverse)
        first = all_h if sequence else h[None]
        f = pf.Function()
        f.input("x", x.shape)
        f.input("h0", h0.shape)
        f.input("c0", c0.shape)
        f.op([("y", first.shape, "fp32"), ("h", h.shape, "fp32"), ("c", c.shape, "fp32")], "lstm",
             {"x": "x", "initial_h": "h0", "initial_c": "c0", "weight_ih": pf.literal(w_ih),
              "weight_hh": pf.literal(w_hh), "bias": pf.literal(bias),
              "direction": pf.string_literal("reverse" if reverse else "forward"),
              "output_sequence": pf.literal(np.array(sequence), "bool")})
        for output_name, value in (("y", first), ("h", h), ("c", c)):
            f.output(output_name, value.shape)
        case(out, name, f, {"x": x, "h0": h0, "c0": c0}, {"y": first, "h": h, "c": c},
             tolerance=1e-4)

    # split into two halves and gate one with the other (a GLU).
    v = rand(2, 6, 3)
    f = pf.Function()
    f.input("x", v.shape)
    f.op([("a", (2, 3, 3), "fp32"), ("b", (2, 3, 3), "fp32")], "split",
         {"x": "x", "num_splits": "int32(2)", "axis": "int32(1)"})
    f.op([("g", (2, 3, 3), "fp32")], "sigmoid", {"x": "b"})
    f.op([("y", (2, 3, 3), "fp32")], "mul", {"x": "a", "y": "g"})
    f.op([("p", (2, 1, 3), "fp32"), ("q", (2, 5, 3), "fp32")], "split",
         {"x": "x", "split_sizes": pf.literal(np.array([1, 5], np.int32), "int32"),
          "axis": "int32(-2)"})
    f.output("y", (2, 3, 3))
    f.output("q", (2, 5, 3))
    case(out, "split_glu_and_sizes", f, {"x": v},
         {"y": v[:, :3] * sigmoid(v[:, 3:]), "q": v[:, 1:]})

    mean, variance, gamma, beta = rand(6), rand(6, low=0.1), rand(6), rand(6)
    f = pf.Function()
    f.input("x", v.shape)
    f.op([("y", v.shape, "fp32")], "batch_norm",
         {"x": "x", "mean": pf.literal(mean), "variance": pf.literal(variance),
          "gamma": pf.literal(gamma), "beta": pf.literal(beta), "epsilon": "fp32(0x1p-7)"})
    f.output("y", v.shape)
    case(out, "batch_norm", f, {"x": v},
         {"y": (v - mean[:, None]) / np.sqrt(variance[:, None] + 2 ** -7) * gamma[:, None]
          + beta[:, None]}, tolerance=1e-4)

    f = pf.Function()
    f.input("x", (2, 3))
    f.op([("positive", (2, 3), "bool")], "greater", {"x": "x", "y": "fp32(0x0p+0)"})
    f.op([("kept", (2, 3), "fp32")], "select",
         {"cond": "positive", "a": "x", "b": pf.literal(np.full((2, 3), -1.0, np.float32))})
    f.op([("y", (4, 3), "fp32")], "tile",
         {"x": "kept", "reps": pf.literal(np.array([2, 1], np.int32), "int32")})
    f.output("y", (4, 3))
    w = rand(2, 3)
    case(out, "select_and_tile", f, {"x": w}, {"y": np.tile(np.where(w > 0, w, -1.0), (2, 1))})


def decompression_and_index_cases(out):
    # Blockwise int4 weights (packed two to a byte) with scales and offsets per block of
    # [2, 4], and int8 weights with scales only.
    q4 = RNG.integers(-8, 8, size=(4, 8)).astype(np.int8)
    scale4 = rand(2, 2, low=0.1, high=1.0)
    offset4 = RNG.integers(-2, 3, size=(2, 2)).astype(np.int8)
    q8 = RNG.integers(-128, 128, size=(3, 4)).astype(np.int8)
    scale8 = rand(3, 1, low=0.01, high=0.1)
    weights = pf.WeightFile()
    at4 = weights.add(q4, "int4")
    at8 = weights.add(q8, "int8")
    f = pf.Function(opset="ios18")
    f.input("x", (4, 8))
    f.input("z", (3, 4))
    f.op([("w4", (4, 8), "fp32")], "constexpr_blockwise_shift_scale", {
        "data": pf.blob_literal((4, 8), "int4", at4), "scale": pf.literal(scale4),
        "offset": pf.literal(offset4, "int8")})
    f.op([("w8", (3, 4), "fp32")], "constexpr_blockwise_shift_scale", {
        "data": pf.blob_literal((3, 4), "int8", at8), "scale": pf.literal(scale8)})
    f.op([("y", (4, 8), "fp32")], "add", {"x": "x", "y": "w4"})
    f.op([("v", (3, 4), "fp32")], "add", {"x": "z", "y": "w8"})
    f.output("y", (4, 8))
    f.output("v", (3, 4))
    big = lambda a: np.repeat(np.repeat(a, 2, 0), 4, 1)  # noqa: E731
    x, z = rand(4, 8), rand(3, 4)
    case(out, "blockwise_shift_scale_int4_int8", f, {"x": x, "z": z},
         {"y": x + (q4 - big(offset4)) * big(scale4), "v": z + q8 * scale8}, weights)

    x = rand(3, 5)
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("s", (2,), "int32")], "shape", {"x": "x"})
    f.op([("filled", (3, 5), "fp32")], "fill", {"shape": "s", "value": "fp32(0x1p+1)"})
    f.op([("r", (5,), "int32")], "range_1d", {"start": "int32(0)", "end": "int32(5)", "step": "int32(1)"})
    f.op([("rf", (5,), "fp32")], "cast", {"x": "r", "dtype": pf.string_literal("fp32")})
    f.op([("y", (3, 5), "fp32")], "add", {"x": "filled", "y": "rf"})
    f.op([("c", (3, 5), "fp32")], "cumsum", {"x": "x", "axis": "int32(1)", "exclusive": "bool(true)"})
    f.op([("values", (3, 2), "fp32"), ("positions", (3, 2), "int32")], "topk",
         {"x": "x", "k": "int32(2)", "axis": "int32(-1)"})
    order = np.array([[4, 0, 1], [2, 2, 2], [0, 1, 3]], np.int32)
    f.op([("g", (3, 3), "fp32")], "gather_along_axis",
         {"x": "x", "indices": pf.literal(order, "int32"), "axis": "int32(1)"})
    f.op([("l", (3,), "fp32")], "reduce_log_sum_exp",
         {"x": "x", "axes": pf.literal(np.array([1], np.int32), "int32")})
    f.op([("e", (3, 3), "fp32")], "einsum",
         {"values": "(x, x)", "equation": pf.string_literal("ik,jk->ij")})
    f.op([("k", (3, 5), "fp32")], "leaky_relu", {"x": "x", "alpha": "fp32(0x1p-2)"})
    for name, shape, mil_type in (("y", (3, 5), "fp32"), ("c", (3, 5), "fp32"),
                                  ("values", (3, 2), "fp32"), ("positions", (3, 2), "int32"),
                                  ("g", (3, 3), "fp32"), ("l", (3,), "fp32"),
                                  ("e", (3, 3), "fp32"), ("k", (3, 5), "fp32")):
        f.output(name, shape, mil_type)
    top = np.argsort(-x, axis=-1)[:, :2]
    case(out, "shape_fill_range_and_friends", f, {"x": x}, {
        "y": np.full((3, 5), 2.0) + np.arange(5), "c": np.cumsum(x, 1) - x,
        "values": np.take_along_axis(x, top, -1), "positions": top.astype(np.int32),
        "g": np.take_along_axis(x, order, 1), "l": np.log(np.exp(x).sum(1)),
        "e": x @ x.T, "k": np.where(x < 0, 0.25 * x, x)}, tolerance=1e-5)


def slice_update_cases(out):
    # The window's start comes from an input, as a cache position does; a negative end counts
    # from the back, and a squeezed dimension takes an update without it.
    x = rand(2, 6, 3)
    u = rand(2, 2)
    f = pf.Function()
    f.input("x", x.shape)
    f.input("position", (1,), "int32")
    f.input("u", u.shape)
    f.op([("begin", (3,), "int32")], "concat", {
        "values": f"({pf.literal(np.array([0], np.int32), 'int32')}, position, "
                  f"{pf.literal(np.array([-1], np.int32), 'int32')})",
        "axis": "int32(0)"})
    f.op([("end", (3,), "int32")], "add",
         {"x": "begin", "y": pf.literal(np.array([0, 2, 1], np.int32), "int32")})
    f.op([("y", x.shape, "fp32")], "slice_update", {
        "x": "x", "update": "u", "begin": "begin", "end": "end",
        "begin_mask": pf.literal(np.array([True, False, False]), "bool"),
        "end_mask": pf.literal(np.array([True, False, False]), "bool"),
        "squeeze_mask": pf.literal(np.array([False, False, True]), "bool")})
    f.output("y", x.shape)
    expected = x.copy()
    expected[:, 3:5, -1] = u
    case(out, "slice_update_at_input_position", f,
         {"x": x, "position": np.array([3], np.int32), "u": u}, {"y": expected})


def special_folders(out):
    # A stateful accumulator: the state holds the running sum, the output is sum + x.
    f = pf.Function(opset="ios18")
    f.state("total", (1, 4))
    f.input("x", (1, 4))
    f.op([("before", (1, 4), "fp32")], "read_state", {"input": "total"})
    f.op([("after", (1, 4), "fp32")], "add", {"x": "before", "y": "x"})
    f.op([], "write_state", {"data": "after", "input": "total"})
    f.op([("y", (1, 4), "fp32")], "mul", {"x": "after", "y": "fp32(0x1p+1)"})
    f.output("y", (1, 4))
    pf.write_folder(os.path.join(out, "Accumulator.mlmodelc"), [f])

    # A key cache: each prediction writes its key at its position and returns the cache.
    g = pf.Function(opset="ios18")
    g.state("keys", (1, 4, 2))
    g.input("key", (1, 1, 2))
    g.input("position", (1,), "int32")
    g.op([("cache", (1, 4, 2), "fp32")], "read_state", {"input": "keys"})
    g.op([("begin", (3,), "int32")], "concat", {
        "values": f"({pf.literal(np.array([0], np.int32), 'int32')}, position, "
                  f"{pf.literal(np.array([0], np.int32), 'int32')})", "axis": "int32(0)"})
    g.op([("end", (3,), "int32")], "add",
         {"x": "begin", "y": pf.literal(np.array([1, 1, 2], np.int32), "int32")})
    g.op([("written", (1, 4, 2), "fp32")], "slice_update",
         {"x": "cache", "update": "key", "begin": "begin", "end": "end"})
    g.op([], "write_state", {"data": "written", "input": "keys"})
    g.op([("all_keys", (1, 4, 2), "fp32")], "add", {"x": "written", "y": "fp32(0x0p+0)"})
    g.output("all_keys", (1, 4, 2))
    pf.write_folder(os.path.join(out, "KeyCache.mlmodelc"), [g])

    # Two functions sharing one weight file; the default is the second.
    weights = pf.WeightFile()
    at = weights.add(np.array([1.0, 2.0, 3.0], np.float32), "fp32")
    functions = []
    for name, op_type in (("plus", "add"), ("times", "mul")):
        g = pf.Function(name=name, opset="ios18")
        g.input("x", (None, 3))
        g.op([("w", (3,), "fp32")], "const", attributes={"val": pf.blob_literal((3,), "fp32", at)})
        g.op([("y", (None, 3), "fp32")], op_type, {"x": "x", "y": "w"})
        g.output("y", (None, 3))
        functions.append(g)
    pf.write_folder(os.path.join(out, "TwoFunctions.mlmodelc"), functions, weights,
                    default_function="times", user_metadata={"kind": "test"})

    def refused(name, **changes):
        g = pf.Function()
        g.input("x", (2,))
        g.op([("y", (2,), "fp32")], changes.pop("op_type", "relu"), {"x": "x"})
        g.output("y", (2,))
        pf.write_folder(os.path.join(out, name + ".mlmodelc"), [g], **changes)

    # A reshape the input cannot take: the runtime's complaint reaches the caller.
    g = pf.Function()
    g.input("x", (None, 3))
    g.op([("y", (4, None), "fp32")], "reshape",
         {"x": "x", "shape": pf.literal(np.array([4, -1], np.int32), "int32")})
    g.output("y", (4, None))
    pf.write_folder(os.path.join(out, "ReshapeMismatch.mlmodelc"), [g])

    refused("UnsupportedOperation", op_type="non_maximum_suppression")
    refused("NeuralNetwork", model_type=500)
    refused("Pipeline", metadata_model_type="MLModelType_pipeline")
    # A container whose description this reader cannot take: metadata.json describes the model.
    g = pf.Function()
    g.input("x", (2,))
    g.op([("y", (2,), "fp32")], "relu", {"x": "x"})
    g.output("y", (2,))
    pf.write_folder(os.path.join(out, "UnreadableDescription.mlmodelc"), [g],
                    description=b"\x0a\x7f")

    # The ios16 palette: one table, indices packed into bytes, the shape given apart.
    g = pf.Function(opset="ios16")
    g.input("x", (4,))
    g.op([("w", (4,), "fp32")], "constexpr_lut_to_dense", attributes={
        "lut": pf.literal(np.arange(4, dtype=np.float32)),
        "indices": pf.literal(np.array([0b11100100], np.uint8), "uint8"),
        "shape": pf.literal(np.array([4], np.uint32), "uint32")})
    g.op([("y", (4,), "fp32")], "add", {"x": "x", "y": "w"})
    g.output("y", (4,))
    pf.write_folder(os.path.join(out, "PackedPalette.mlmodelc"), [g])
    refused("ControlFlowHistogram", op_type="while_loop")
    refused("ControlFlowBlock", mil="program(1.3)\n{\n    func main<ios17>(tensor<fp32, [2]> x) {\n"
            "            tensor<fp32, [2]> y = cond(pred = bool(true)) {\n"
            "                tensor<fp32, [2]> a = relu(x = x);\n            } -> (a);\n"
            "        } -> (y);\n}")
    refused("BrokenProgram", mil="program(1.3)\n{\n    func main<ios17>(tensor<fp32, [2]> x) {\n"
            "            tensor<fp32, [2]> y = relu(x = x\n        } -> (y);\n}")
    for name, path, offset in (("WeightPastEnd", "@model_path/weights/weight.bin", 4096),
                               ("WeightOutsideFolder", "@model_path/../weight.bin", 64)):
        weights = pf.WeightFile()
        weights.add(np.zeros(2, np.float32), "fp32")
        g = pf.Function()
        g.input("x", (2,))
        g.op([("w", (2,), "fp32")], "const",
             attributes={"val": pf.blob_literal((2,), "fp32", offset, path)})
        g.op([("y", (2,), "fp32")], "add", {"x": "x", "y": "w"})
        g.output("y", (2,))
        pf.write_folder(os.path.join(out, name + ".mlmodelc"), [g], weights)


def palettized_and_sparse_cases(out):
    # Two 2-bit tables, one per half of the rows (per-group scalar palettization), and a 1-bit
    # table of vectors of three laid along the last axis.
    indices = RNG.integers(0, 4, size=(4, 3))
    lut = rand(2, 1, 4, 1).astype(np.float16)
    vector_indices = RNG.integers(0, 2, size=(2, 2))
    vectors = rand(1, 1, 2, 3)
    mask = (RNG.uniform(size=(3, 5)) < 0.4).astype(np.uint8)
    nonzero = rand(int(mask.sum()))
    weights = pf.WeightFile()
    at_indices = weights.add(indices, "uint2")
    at_vector_indices = weights.add(vector_indices, "uint1")
    at_mask = weights.add(mask, "uint1")
    f = pf.Function(opset="ios18")
    f.input("x", (4, 3))
    f.op([("w", (4, 3), "fp16")], "constexpr_lut_to_dense", {
        "indices": pf.blob_literal((4, 3), "uint2", at_indices),
        "lut": pf.literal(lut, "fp16")})
    f.op([("w32", (4, 3), "fp32")], "cast", {"x": "w", "dtype": pf.string_literal("fp32")})
    f.op([("y", (4, 3), "fp32")], "add", {"x": "x", "y": "w32"})
    f.op([("v", (2, 6), "fp32")], "constexpr_lut_to_dense", {
        "indices": pf.blob_literal((2, 2), "uint1", at_vector_indices),
        "lut": pf.literal(vectors), "vector_axis": "int32(-1)"})
    f.op([("s", (3, 5), "fp32")], "constexpr_sparse_to_dense", {
        "nonzero_data": pf.literal(nonzero), "mask": pf.blob_literal((3, 5), "uint1", at_mask)})
    for name, shape in (("y", (4, 3)), ("v", (2, 6)), ("s", (3, 5))):
        f.output(name, shape)
    x = rand(4, 3)
    tables = lut.astype(np.float32).reshape(2, 4)
    dense = np.stack([tables[row // 2][indices[row]] for row in range(4)])
    table = vectors.reshape(2, 3)
    vector_dense = np.stack([np.concatenate([table[i] for i in row]) for row in vector_indices])
    sparse = np.zeros((3, 5), np.float32)
    sparse[mask.astype(bool)] = nonzero
    case(out, "lut_and_sparse_weights", f, {"x": x},
         {"y": x + dense, "v": vector_dense, "s": sparse}, weights)


def stft_case(out):
    # A power spectrum as a converter writes one: reflect padding of half a window, then a
    # strided conv whose kernels are the windowed DFT's cosines and sines.
    n_fft, hop, samples = 16, 4, 64
    bins = n_fft // 2 + 1
    window = np.hanning(n_fft + 1)[:-1]
    k = np.arange(bins)[:, None]
    n = np.arange(n_fft)[None, :]
    kernel = np.concatenate([np.cos(2 * np.pi * k * n / n_fft) * window,
                             -np.sin(2 * np.pi * k * n / n_fft) * window]).astype(np.float32)
    audio = rand(1, samples)
    frames = (samples + n_fft - n_fft) // hop + 1
    f = pf.Function()
    f.input("audio", audio.shape)
    f.op([("batched", (1, 1, samples), "fp32")], "expand_dims",
         {"x": "audio", "axes": pf.literal(np.array([1], np.int32), "int32")})
    f.op([("padded", (1, 1, samples + n_fft), "fp32")], "pad",
         {"x": "batched", "pad": pf.literal(np.array([n_fft // 2, n_fft // 2], np.int32), "int32"),
          "mode": pf.string_literal("reflect")})
    f.op([("parts", (1, 2 * bins, frames), "fp32")], "conv",
         {"x": "padded", "weight": pf.literal(kernel[:, None, :]),
          "strides": pf.literal(np.array([hop], np.int32), "int32"),
          "pad_type": pf.string_literal("valid")})
    f.op([("squared", (1, 2 * bins, frames), "fp32")], "square", {"x": "parts"})
    f.op([("real", (1, bins, frames), "fp32"), ("imaginary", (1, bins, frames), "fp32")], "split",
         {"x": "squared", "num_splits": "int32(2)", "axis": "int32(1)"})
    f.op([("power", (1, bins, frames), "fp32")], "add", {"x": "real", "y": "imaginary"})
    f.output("power", (1, bins, frames))
    padded = np.pad(audio[0], n_fft // 2, mode="reflect")
    framed = np.stack([padded[t * hop:t * hop + n_fft] * window for t in range(frames)])
    power = np.abs(np.fft.rfft(framed, axis=-1)).T ** 2
    case(out, "stft_power_as_conv", f, {"audio": audio}, {"power": power[None]}, tolerance=1e-3)


def bidirectional_lstm_case(out):
    steps, batch, width, size = 4, 2, 3, 3
    x = rand(steps, batch, width)
    h0, c0 = rand(batch, 2 * size), rand(batch, 2 * size)
    forward = [rand(4 * size, width), rand(4 * size, size), rand(4 * size)]
    backward = [rand(4 * size, width), rand(4 * size, size), rand(4 * size)]
    all_f, h_f, c_f = lstm_reference(x, h0[:, :size], c0[:, :size], *forward)
    all_b, h_b, c_b = lstm_reference(x, h0[:, size:], c0[:, size:], *backward, reverse=True)
    y = np.concatenate([all_f, all_b], -1)
    h, c = np.concatenate([h_f, h_b], -1), np.concatenate([c_f, c_b], -1)
    f = pf.Function()
    f.input("x", x.shape)
    f.input("h0", h0.shape)
    f.input("c0", c0.shape)
    f.op([("y", y.shape, "fp32"), ("h", h.shape, "fp32"), ("c", c.shape, "fp32")], "lstm",
         {"x": "x", "initial_h": "h0", "initial_c": "c0",
          "weight_ih": pf.literal(forward[0]), "weight_hh": pf.literal(forward[1]),
          "bias": pf.literal(forward[2]), "weight_ih_back": pf.literal(backward[0]),
          "weight_hh_back": pf.literal(backward[1]), "bias_back": pf.literal(backward[2]),
          "direction": pf.string_literal("bidirectional"),
          "output_sequence": pf.literal(np.array(True), "bool")})
    for name, value in (("y", y), ("h", h), ("c", c)):
        f.output(name, value.shape)
    case(out, "lstm_bidirectional", f, {"x": x, "h0": h0, "c0": c0}, {"y": y, "h": h, "c": c},
         tolerance=1e-4)


def packages(out):
    """ML Program packages for compilation: a program with a weight file, immediate constants
    and a list argument, with its numpy reference; two functions; and refusals."""
    weights = pf.WeightFile()
    w = rand(4)
    at = weights.add(w, "fp32")
    f = pkg.Function()
    f.input("x", (1, None))
    f.op([("w", (4,), "fp32")], "const", attributes={"val": pkg.blob((4,), "fp32", at),
                                                    "name": pkg.immediate("w", "string")})
    f.op([("scaled", (1, 4), "fp32")], "mul", {"x": "x", "y": "w"})
    bias = np.array([0.5, -1.0, 0.25, -0.125], np.float32)
    f.op([("shifted", (1, 4), "fp32")], "add", {"x": "scaled", "y": pkg.immediate(bias)})
    f.op([("rectified", (1, 4), "fp32")], "relu", {"x": "shifted"})
    f.op([("joined", (1, 8), "fp32")], "concat",
         {"values": ["rectified", "x"], "axis": pkg.immediate(np.int32(-1), "int32"),
          "interleave": pkg.immediate(np.bool_(False), "bool")})
    # Half-precision constants travel as raw bytes.
    half = np.array([1.5, -0.25, 3.0, 0.125, -2.0, 0.5, 1.0, -1.0], np.float16)
    f.op([("half", (8,), "fp16")], "const", attributes={"val": pkg.immediate(half, "fp16")})
    f.op([("half32", (8,), "fp32")], "cast", {"x": "half", "dtype": pkg.immediate("fp32", "string")})
    f.op([("weighted", (1, 8), "fp32")], "mul", {"x": "joined", "y": "half32"})
    f.op([("y", (1, 8), "fp32")], "mul", {"x": "weighted", "y": pkg.immediate(np.float32(-2.0))})
    f.output("y", (1, 8))
    x = rand(1, 4)
    expected = -2.0 * half.astype(np.float32) * np.concatenate([np.maximum(x * w + bias, 0), x],
                                                               axis=-1)
    packaged = pkg.model([f], author="Sayl tests", user_defined={"kind": "package"})
    pkg.write_package(os.path.join(out, "Scaled.mlpackage"), packaged, weights)
    x.tofile(os.path.join(out, "Scaled.x.bin"))
    expected.astype(np.float32).tofile(os.path.join(out, "Scaled.y.bin"))

    functions = []
    for name, factor in (("double", 2.0), ("halve", 0.5)):
        g = pkg.Function(name=name)
        g.input("x", (2,))
        g.op([("y", (2,), "fp32")], "mul", {"x": "x", "y": pkg.immediate(np.float32(factor))})
        g.output("y", (2,))
        functions.append(g)
    pkg.write_package(os.path.join(out, "TwoWays.mlpackage"),
                      pkg.model(functions, default_function="halve"))

    # A running sum kept in a state, as a decoder keeps its cache.
    g = pkg.Function(opset="CoreML8")
    g.state("total", (1, 3))
    g.input("x", (1, 3))
    g.op([("before", (1, 3), "fp32")], "read_state", {"input": "total"})
    g.op([("after", (1, 3), "fp32")], "add", {"x": "before", "y": "x"})
    g.op([], "write_state", {"data": "after", "input": "total"})
    g.op([("y", (1, 3), "fp32")], "mul", {"x": "after", "y": pkg.immediate(np.float32(10.0))})
    g.output("y", (1, 3))
    pkg.write_package(os.path.join(out, "Running.mlpackage"), pkg.model([g]))

    def refused(name, model_type=502, blocks=(), path="@model_path/weights/weight.bin",
                item_path="model/model.mlmodel", description_bytes=None):
        g = pkg.Function()
        g.input("x", (2,))
        g.op([("w", (2,), "fp32")], "const", attributes={"val": pkg.blob((2,), "fp32", 64, path)})
        g.op([("y", (2,), "fp32")], "add", {"x": "x", "y": "w"}, blocks=blocks)
        g.output("y", (2,))
        zeros = pf.WeightFile()
        zeros.add(np.zeros(2, np.float32), "fp32")
        pkg.write_package(os.path.join(out, name + ".mlpackage"),
                          pkg.model([g], model_type=model_type,
                                    description_bytes=description_bytes), zeros, item_path)

    refused("NeuralNetworkPackage", model_type=500)
    refused("ControlFlowPackage", blocks=[b""])
    refused("WeightOutsidePackage", path="@model_path/../../../weight.bin")
    refused("RootOutsidePackage", item_path="../model.mlmodel")
    refused("BrokenDescriptionPackage", description_bytes=b"\x0a\x7f")
    refused("FeaturelessPackage", description_bytes=b"")

    # An int32 axis whose value comes as a float far beyond any int32.
    huge = pkg.field_bytes(2, pkg.tensor_type((), "int32")) + pkg.field_bytes(
        3, pkg.field_bytes(1, pkg.field_bytes(1, pkg.field_bytes(1, np.float32(1e30).tobytes()))))
    g = pkg.Function()
    g.input("x", (2,))
    g.op([("y", (4,), "fp32")], "concat",
         {"values": ["x", "x"], "axis": huge, "interleave": pkg.immediate(np.bool_(False), "bool")})
    g.output("y", (4,))
    pkg.write_package(os.path.join(out, "OutOfRangeConstantPackage.mlpackage"), pkg.model([g]))

def network_family_cases(out):
    """Operations the speech and synthesis networks' converters emit beyond the basic ones:
    transposed convolution and nearest upsampling (vocoders), instance norm (style-adaptive
    decoders), fused attention (transformer encoders and decoders), and the index, band and
    activation operations around them."""
    i32 = lambda v: pf.literal(np.array(v, np.int32), "int32")  # noqa: E731

    # conv_transpose: stride 2 with an asymmetric crop of the full output, two groups.
    x = rand(1, 4, 5)
    w = rand(4, 3, 3)
    bias = rand(6)
    full = np.zeros((1, 6, (5 - 1) * 2 + 3), np.float32)
    for g in range(2):
        for i in range(2):
            c = g * 2 + i
            for t in range(5):
                full[0, g * 3:(g + 1) * 3, t * 2:t * 2 + 3] += x[0, c, t] * w[c]
    expected = full[:, :, 1:] + bias[None, :, None]  # pad [1, 0] crops one step at the start
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("y", expected.shape, "fp32")], "conv_transpose",
         {"x": "x", "weight": pf.literal(w), "bias": pf.literal(bias), "strides": i32([2]),
          "pad_type": pf.string_literal("custom"), "pad": i32([1, 0]), "groups": "int32(2)"})
    f.output("y", expected.shape)
    case(out, "conv_transpose_grouped_strided", f, {"x": x}, {"y": expected}, tolerance=1e-4)

    # instance_norm over the time axis, per example and channel.
    x = rand(2, 3, 6)
    gamma, beta = rand(3), rand(3)
    norm = (x - x.mean(2, keepdims=True)) / np.sqrt(x.var(2, keepdims=True) + 1e-3)
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("y", x.shape, "fp32")], "instance_norm",
         {"x": "x", "gamma": pf.literal(gamma), "beta": pf.literal(beta),
          "epsilon": "fp32(0x1.0624dep-10)"})
    f.output("y", x.shape)
    case(out, "instance_norm", f, {"x": x},
         {"y": norm * gamma[None, :, None] + beta[None, :, None]}, tolerance=1e-4)

    # scaled_dot_product_attention with a boolean causal mask and with an additive one.
    q, k, v = rand(2, 3, 4), rand(2, 5, 4), rand(2, 5, 2)
    causal = np.tril(np.ones((3, 5), bool), 2)
    additive = rand(3, 5)

    def attention(mask_add):
        scores = q @ k.transpose(0, 2, 1) / 2.0 + mask_add
        e = np.exp(scores - scores.max(-1, keepdims=True))
        return (e / e.sum(-1, keepdims=True)) @ v

    f = pf.Function(opset="ios18")
    for name, value in (("q", q), ("k", k), ("v", v)):
        f.input(name, value.shape)
    f.op([("masked", (2, 3, 2), "fp32")], "scaled_dot_product_attention",
         {"query": "q", "key": "k", "value": "v", "attn_mask": pf.literal(causal, "bool")})
    f.op([("added", (2, 3, 2), "fp32")], "scaled_dot_product_attention",
         {"query": "q", "key": "k", "value": "v", "attn_mask": pf.literal(additive)})
    f.op([("plain", (2, 3, 2), "fp32")], "scaled_dot_product_attention",
         {"query": "q", "key": "k", "value": "v"})
    for name in ("masked", "added", "plain"):
        f.output(name, (2, 3, 2))
    case(out, "scaled_dot_product_attention", f, {"q": q, "k": k, "v": v},
         {"masked": attention(np.where(causal, 0.0, -np.inf)), "added": attention(additive),
          "plain": attention(0.0)}, tolerance=1e-4)

    # upsample_nearest_neighbor repeats rows and columns.
    x = rand(1, 2, 2, 3)
    f = pf.Function()
    f.input("x", x.shape)
    f.op([("y", (1, 2, 4, 9), "fp32")], "upsample_nearest_neighbor",
         {"x": "x", "scale_factor_height": "fp32(0x1p+1)", "scale_factor_width": "fp32(0x1.8p+1)"})
    f.output("y", (1, 2, 4, 9))
    case(out, "upsample_nearest_neighbor", f, {"x": x},
         {"y": np.repeat(np.repeat(x, 2, 2), 3, 3)})

    x = np.array([[-2.5, -0.5, 0.5, 1.5], [2.5, 0.7, -0.2, 7.0]], np.float32)
    for name, op_type, reference, arguments in [
            ("round_half_to_even", "round", np.round, {}),
            ("relu6", "relu6", lambda v: np.clip(v, 0, 6), {}),
            ("softsign", "softsign", lambda v: v / (1 + np.abs(v)), {}),
            ("clamped_relu", "clamped_relu", lambda v: np.minimum(np.where(v < 0, 0.5 * v, v), 2.0),
             {"alpha": "fp32(0x1p-1)", "beta": "fp32(0x1p+1)"}),
            ("sigmoid_hard", "sigmoid_hard", lambda v: np.clip(0.25 * v + 0.5, 0, 1),
             {"alpha": "fp32(0x1p-2)", "beta": "fp32(0x1p-1)"}),
            ("thresholded_relu", "thresholded_relu", lambda v: np.where(v > 0.6, v, 0),
             {"alpha": "fp32(0x1.333334p-1)"}),
            ("linear_activation", "linear_activation", lambda v: 2 * v - 0.5,
             {"alpha": "fp32(0x1p+1)", "beta": "fp32(-0x1p-1)"}),
            ("scaled_tanh", "scaled_tanh", lambda v: 1.5 * np.tanh(0.5 * v),
             {"alpha": "fp32(0x1.8p+0)", "beta": "fp32(0x1p-1)"}),
            ("threshold", "threshold", lambda v: np.maximum(v, 0.25), {"alpha": "fp32(0x1p-2)"})]:
        unary_case(out, name, op_type, reference, x, arguments)
    # prelu: one slope per channel of [N, C, ...].
    slopes = np.array([0.1, 0.3], np.float32)
    unary_case(out, "prelu", "prelu", lambda v: np.where(v < 0, v * slopes[None, :, None], v),
               x[None], {"alpha": pf.literal(slopes)})
    small = x * 0.12
    for name, reference in (("acos", np.arccos), ("asin", np.arcsin), ("atanh", np.arctanh)):
        unary_case(out, name, name, reference, small, tolerance=1e-4)

    x = rand(2, 3, 4)

    def one(name, op_type, arguments, expected, out_type="fp32", inputs=None, tolerance=1e-5):
        f = pf.Function()
        f.input("x", x.shape)
        for input_name, value in (inputs or {}).items():
            f.input(input_name, value.shape, "int32" if value.dtype.kind in "iu" else "fp32")
        f.op([("y", expected.shape, out_type)], op_type, dict({"x": "x"}, **arguments))
        f.output("y", expected.shape, out_type)
        case(out, name, f, dict({"x": x}, **(inputs or {})), {"y": expected}, tolerance=tolerance)

    one("reduce_sum_square", "reduce_sum_square", {"axes": i32([1])}, (x * x).sum(1))
    one("reduce_l1_norm", "reduce_l1_norm", {"axes": i32([2]), "keep_dims": "bool(true)"},
        np.abs(x).sum(2, keepdims=True))
    positive = np.abs(x) + 0.1
    f = pf.Function()
    f.input("x", positive.shape)
    f.op([("y", (3, 4), "fp32")], "reduce_log_sum", {"x": "x", "axes": i32([0])})
    f.output("y", (3, 4))
    case(out, "reduce_log_sum", f, {"x": positive}, {"y": np.log(positive.sum(0))})
    one("slice_by_size_from_input", "slice_by_size", {"begin": "begin", "size": i32([1, -1, 2])},
        x[1:2, 1:, 2:4], inputs={"begin": np.array([1, 1, 2], np.int32)})
    one("band_part", "band_part", {"lower": "int32(1)", "upper": "int32(0)"},
        np.where((np.arange(3)[:, None] - np.arange(4)[None, :] <= 1)
                 & (np.arange(4)[None, :] - np.arange(3)[:, None] <= 0), x, 0))
    positions = np.array([[1, 2], [0, 0], [1, 1]], np.int32)
    one("gather_nd", "gather_nd", {"indices": pf.literal(positions, "int32")},
        x[positions[:, 0], positions[:, 1]])
    order = np.array([[[3, 0, 1, 1]] * 3] * 2, np.int32)
    updates = rand(2, 3, 4)
    scattered = x.copy()
    for a in range(2):
        for b in range(3):
            for c in range(4):
                scattered[a, b, order[a, b, c]] += updates[a, b, c]
    one("scatter_along_axis_add", "scatter_along_axis",
        {"data": "x", "indices": pf.literal(order, "int32"), "updates": pf.literal(updates),
         "axis": "int32(-1)", "mode": pf.string_literal("add")}, scattered)
    one("argsort_ascending", "argsort", {"axis": "int32(-1)", "ascending": "bool(true)"},
        np.argsort(x, -1).astype(np.int32), "int32")
    one("flatten2d", "flatten2d", {"axis": "int32(2)"}, x.reshape(6, 4))
    one("fill_like", "fill_like", {"ref_tensor": "x", "value": "fp32(0x1.8p+0)"},
        np.full(x.shape, 1.5, np.float32))

    labels = np.array([2, 0, 3], np.int32)
    f = pf.Function()
    f.input("labels", labels.shape, "int32")
    f.op([("y", (3, 4), "fp32")], "one_hot",
         {"indices": "labels", "one_hot_vector_size": "int32(4)", "axis": "int32(-1)",
          "on_value": "fp32(0x1p+1)", "off_value": "fp32(-0x1p+0)"})
    f.op([("z", (2, 2), "int32")], "non_zero", {"x": pf.literal(np.array([[0, 1], [1, 0]], np.int32), "int32")})
    f.output("y", (3, 4))
    f.output("z", (2, 2), "int32")
    case(out, "one_hot_and_non_zero", f, {"labels": labels},
         {"y": np.where(np.eye(4)[labels] > 0, 2.0, -1.0).astype(np.float32),
          "z": np.argwhere(np.array([[0, 1], [1, 0]])).astype(np.int32)})

    # constexpr_cast widens an fp16 constant stored in the weight file.
    half = rand(2, 3).astype(np.float16)
    weights = pf.WeightFile()
    at = weights.add(half, "fp16")
    f = pf.Function(opset="ios16")
    f.input("x", (2, 3))
    f.op([("w", (2, 3), "fp32")], "constexpr_cast", attributes={
        "source_val": pf.blob_literal((2, 3), "fp16", at), "output_dtype": pf.string_literal("fp32")})
    f.op([("y", (2, 3), "fp32")], "add", {"x": "x", "y": "w"})
    f.output("y", (2, 3))
    xc = rand(2, 3)
    case(out, "constexpr_cast", f, {"x": xc}, {"y": xc + half.astype(np.float32)}, weights)



def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    elementwise_cases(out)
    shape_cases(out)
    weight_cases(out)
    conv_cases(out)
    gather_cases(out)
    sequence_cases(out)
    decompression_and_index_cases(out)
    slice_update_cases(out)
    palettized_and_sparse_cases(out)
    stft_case(out)
    bidirectional_lstm_case(out)
    network_family_cases(out)
    special_folders(out)
    for write in compiler_printed_folders.FOLDERS:
        folder, inputs, expected, predictions, tolerance = write(out)
        register(out, folder.removesuffix(".mlmodelc"), folder, inputs, expected, tolerance,
                 predictions)
    packages(out)
    with open(os.path.join(out, "cases.json"), "w") as f:
        json.dump(CASES, f, indent=1)


if __name__ == "__main__":
    main()
