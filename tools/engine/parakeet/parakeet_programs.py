"""The tiny Parakeet networks as compiled ML Program folders, written with tools/ml's writers.

Each function computes what the ONNX graph of the same name in make_parakeet_test_models.py
computes, with the operations a converter emits (pad, shape, range_1d, gather, reshape,
slice_by_index, tile, floor, select, clip, ...). Needs numpy only.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ml"))
import program_format as pf  # noqa: E402

F, I = "fp32", "int32"
FAR = np.iinfo(np.int32).max


def ints(values):
    return pf.literal(np.array(values, np.int32), I)


def floats(value):
    return pf.literal(np.float32(value), F)


def mel_ops(f, mel, mel_length, hop, bins):
    """audio_signal [1, N], audio_length [1] -> mel [1, bins, floor(N/hop)+1], mel_length [1]."""
    f.op([("pre_padded", (1, None), F)], "pad",
         {"x": "audio_signal", "pad": ints([0, hop]), "mode": pf.string_literal("constant"),
          "constant_val": floats(0.0)})
    f.op([("pre_shape", (2,), I)], "shape", {"x": "audio_signal"})
    f.op([("pre_n", (1,), I)], "slice_by_index",
         {"x": "pre_shape", "begin": ints([1]), "end": ints([2])})
    f.op([("pre_whole", (1,), I)], "floor_div", {"x": "pre_n", "y": f"int32({hop})"})
    f.op([("pre_frames", (1,), I)], "add", {"x": "pre_whole", "y": "int32(1)"})
    f.op([("pre_used", (1,), I)], "mul", {"x": "pre_frames", "y": f"int32({hop})"})
    f.op([("pre_used_count", (), I)], "squeeze", {"x": "pre_used", "axes": ints([0])})
    f.op([("pre_positions", (None,), I)], "range_1d",
         {"start": "int32(0)", "end": "pre_used_count", "step": "int32(1)"})
    f.op([("pre_trimmed", (1, None), F)], "gather",
         {"x": "pre_padded", "indices": "pre_positions", "axis": "int32(1)"})
    f.op([("pre_frame_shape", (3,), I)], "concat",
         {"values": f"({ints([1])}, pre_frames, {ints([hop])})", "axis": "int32(0)"})
    f.op([("pre_framed", (1, None, hop), F)], "reshape",
         {"x": "pre_trimmed", "shape": "pre_frame_shape"})
    f.op([("pre_binned", (1, None, bins), F)], "slice_by_index",
         {"x": "pre_framed", "begin": ints([0, 0, 0]), "end": ints([1, FAR, bins])})
    f.op([(mel, (1, bins, None), F)], "transpose", {"x": "pre_binned", "perm": ints([0, 2, 1])})
    f.op([("pre_length_whole", (1,), I)], "floor_div", {"x": "audio_length", "y": f"int32({hop})"})
    f.op([(mel_length, (1,), I)], "add", {"x": "pre_length_whole", "y": "int32(1)"})


def encoder_ops(f, mel, mel_length, hidden, bins, subsampling):
    """mel [1, bins, T], mel_length [1] -> encoder [1, hidden, ceil(T/8)], encoder_length [1]."""
    f.op([("enc_picked", (1, bins, None), F)], "slice_by_index",
         {"x": mel, "begin": ints([0, 0, 0]), "end": ints([1, bins, FAR]),
          "stride": ints([1, 1, subsampling])})
    f.op([("encoder", (1, hidden, None), F)], "tile",
         {"x": "enc_picked", "reps": ints([1, hidden // bins, 1])})
    f.op([("enc_length_up", (1,), I)], "add", {"x": mel_length, "y": f"int32({subsampling - 1})"})
    f.op([("encoder_length", (1,), I)], "floor_div",
         {"x": "enc_length_up", "y": f"int32({subsampling})"})


def audio_inputs(f):
    f.input("audio_signal", (1, None))
    f.input("audio_length", (1,), I)


def encoder_outputs(f, hidden):
    f.output("encoder", (1, hidden, None))
    f.output("encoder_length", (1,), I)


def preprocessor(hop, bins):
    f = pf.Function()
    audio_inputs(f)
    mel_ops(f, "mel", "mel_length", hop, bins)
    f.output("mel", (1, bins, None))
    f.output("mel_length", (1,), I)
    return f


def fused_preprocessor(hidden, hop, bins, subsampling):
    f = pf.Function()
    audio_inputs(f)
    mel_ops(f, "fused_mel", "fused_mel_length", hop, bins)
    encoder_ops(f, "fused_mel", "fused_mel_length", hidden, bins, subsampling)
    encoder_outputs(f, hidden)
    return f


def encoder(hidden, bins, subsampling):
    f = pf.Function()
    f.input("mel", (1, bins, None))
    f.input("mel_length", (1,), I)
    encoder_ops(f, "mel", "mel_length", hidden, bins, subsampling)
    encoder_outputs(f, hidden)
    return f


def decoder(layers, prediction_size):
    """Returns the function and its weight file: the cell step is an fp16 weight of ones."""
    f = pf.Function()
    weights = pf.WeightFile()
    state = (layers, 1, prediction_size)
    f.input("targets", (1, 1), I)
    f.input("target_length", (1,), I)
    f.input("h_in", state)
    f.input("c_in", state)
    f.op([("dec_token", (1, 1), F)], "cast", {"x": "targets", "dtype": pf.string_literal(F)})
    f.op([("dec_token3", (1, 1, 1), F)], "reshape", {"x": "dec_token", "shape": ints([1, 1, 1])})
    f.op([("decoder", (1, prediction_size, 1), F)], "tile",
         {"x": "dec_token3", "reps": ints([1, prediction_size, 1])})
    f.op([("h_out", state, F)], "add", {"x": "h_in", "y": "dec_token3"})
    step = weights.add(np.ones(state, np.float16), "fp16")
    f.op([("dec_cell_step", state, "fp16")], "const",
         attributes={"val": pf.blob_literal(state, "fp16", step)})
    f.op([("dec_cell_step32", state, F)], "cast",
         {"x": "dec_cell_step", "dtype": pf.string_literal(F)})
    f.op([("c_out", state, F)], "add", {"x": "c_in", "y": "dec_cell_step32"})
    f.output("decoder", (1, prediction_size, 1))
    f.output("h_out", state)
    f.output("c_out", state)
    return f, weights


def channels(f, name, first, count):
    """encoder_step[0, first:first+count, 0] as <name> [1, count, 1]."""
    f.op([(name, (1, count, 1), F)], "slice_by_index",
         {"x": "encoder_step", "begin": ints([0, first, 0]), "end": ints([1, first + count, 1])})


def rounded(f, name, x, shape):
    """Half-up rounding; the joint only ever sees whole numbers and halves below 0.5."""
    f.op([(name + "_half_up", shape, F)], "add", {"x": x, "y": floats(0.5)})
    f.op([(name, shape, F)], "floor", {"x": name + "_half_up"})


def joint(hidden, prediction_size, blank, with_top_k, max_duration_bin, top_k):
    f = pf.Function()
    one = (1, 1, 1)
    f.input("encoder_step", (1, hidden, 1))
    f.input("decoder_step", (1, prediction_size, 1))
    for name, first in (("jnt_e0", 0), ("jnt_e1", 1), ("jnt_e2", 2)):
        channels(f, name, first, 1)
    rounded(f, "jnt_r0", "jnt_e0", one)
    f.op([("jnt_r0_int", one, I)], "cast", {"x": "jnt_r0", "dtype": pf.string_literal(I)})
    f.op([("jnt_token", one, I)], "sub", {"x": "jnt_r0_int", "y": "int32(1)"})
    f.op([("jnt_is_blank", one, "bool")], "less", {"x": "jnt_e0", "y": floats(0.5)})
    f.op([("token_id", one, I)], "select",
         {"cond": "jnt_is_blank", "a": f"int32({blank})", "b": "jnt_token"})
    rounded(f, "jnt_r1", "jnt_e1", one)
    f.op([("jnt_bin", one, F)], "clip",
         {"x": "jnt_r1", "alpha": floats(0.0), "beta": floats(max_duration_bin)})
    f.op([("duration", one, I)], "cast", {"x": "jnt_bin", "dtype": pf.string_literal(I)})
    f.op([("jnt_p", one, F)], "sub", {"x": floats(1.0), "y": "jnt_e2"})
    f.op([("token_prob", one, F)], "clip", {"x": "jnt_p", "alpha": floats(0.0), "beta": floats(1.0)})
    f.output("token_id", one, I)
    f.output("token_prob", one)
    f.output("duration", one, I)
    if with_top_k:
        channels(f, "jnt_ids", 3, top_k)
        channels(f, "jnt_logits", 3 + top_k, top_k)
        rounded(f, "jnt_ids_rounded", "jnt_ids", (1, top_k, 1))
        f.op([("jnt_ids_int", (1, top_k, 1), I)], "cast",
             {"x": "jnt_ids_rounded", "dtype": pf.string_literal(I)})
        f.op([("top_k_ids", (1, top_k), I)], "reshape",
             {"x": "jnt_ids_int", "shape": ints([1, top_k])})
        f.op([("top_k_logits", (1, top_k), F)], "reshape",
             {"x": "jnt_logits", "shape": ints([1, top_k])})
        f.output("top_k_ids", (1, top_k), I)
        f.output("top_k_logits", (1, top_k))
    return f


def ctc_head(hidden):
    f = pf.Function()
    f.input("encoder", (1, hidden, None))
    f.op([("ctc_logits", (1, None, hidden), F)], "transpose",
         {"x": "encoder", "perm": ints([0, 2, 1])})
    f.output("ctc_logits", (1, None, hidden))
    return f


def save(folder, name, function, kind, weights=None):
    pf.write_folder(os.path.join(folder, name + ".mlmodelc"), [function], weights,
                    user_metadata={"com.sayl.parakeet.part": kind})
