#!/usr/bin/python3
"""Makes a tiny Parakeet Unified model folder for the engine's tests.

Usage: make_unified_test_models.py OUTPUT_ROOT

OUTPUT_ROOT gets the folder "parakeet-unified-en-0.6b", named as on disk under the models root,
with the compiled models (Name.mlmodelc holding coremldata.bin and model.onnx) of the live
recognizer's 70/7/7 int8 encoder, the offline int8 encoder, the decoder and the joint decision
model, and "vocab.json" and "metadata.json". The models have the real feature names and element
types and hear tone bursts in the normalised mel features:

  encoder   frame k sounds when any band of mel frame 8 k + 4 is above 0.1; a frame that sounds
            after two silent ones is an onset, marked 1 when frame k + 1 sounds too (a long
            burst) and 2 when it does not (a double burst): encoder[0, 0, k] = mark,
            encoder[0, 1, k] = sounding; encoder_length = ceil(mel_length / 8)
  decoder   decoder = the target token; h_out = h_in; c_out = c_in
  joint     token_id = 5 ("beep") on a mark 1 unless the previous token is 5, 6 ("boop") on a
            mark 2 unless the previous token is 6, else the blank 1024; token_prob = 0.75

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
MEL_BINS = 128
HIDDEN = 640
LAYERS = 2
BLANK = 1024
FOLDER = "parakeet-unified-en-0.6b"


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph, kind):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-unified-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny Parakeet Unified " + kind,
                                "license": "MIT", "version": "1.0",
                                "creatorDefined": {"com.sayl.unified.part": kind}}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def shifted(source, name, before, after):
    """source [1, 1, F] moved by padding zeros before (later frames) or after (earlier frames)."""
    return [
        helper.make_node("Pad", [source, name + "_pads", "enc_zero"], [name + "_padded"]),
        helper.make_node("Slice", [name + "_padded", name + "_start", name + "_end", "enc_axis2"],
                         [name]),
    ], [const(name + "_pads", [0, 0, before, 0, 0, after], np.int64),
        const(name + "_start", [after], np.int64),
        const(name + "_end", [-before if before else np.iinfo(np.int64).max], np.int64)]


def encoder_graph():
    nodes = [
        helper.make_node("Slice", ["mel", "enc_mid_start", "enc_mid_end", "enc_axis2", "enc_eight"],
                         ["enc_mid"]),
        helper.make_node("ReduceMax", ["enc_mid"], ["enc_peak"], axes=[1], keepdims=1),
        helper.make_node("Greater", ["enc_peak", "enc_threshold"], ["enc_sounds_bool"]),
        helper.make_node("Cast", ["enc_sounds_bool"], ["enc_sounds"], to=TensorProto.FLOAT),
    ]
    initializers = [
        const("enc_mid_start", [4], np.int64), const("enc_mid_end", [np.iinfo(np.int64).max], np.int64),
        const("enc_axis2", [2], np.int64), const("enc_eight", [8], np.int64),
        const("enc_threshold", [0.1], np.float32), const("enc_zero", 0.0, np.float32),
        const("enc_one", [1.0], np.float32), const("enc_two", [2.0], np.float32),
        const("enc_seven", [7], np.int32), const("enc_eight32", [8], np.int32),
    ]
    for name, before, after in (("enc_prev1", 1, 0), ("enc_prev2", 2, 0), ("enc_next", 0, 1)):
        more_nodes, more_initializers = shifted("enc_sounds", name, before, after)
        nodes += more_nodes
        initializers += more_initializers
    nodes += [
        helper.make_node("Sub", ["enc_one", "enc_prev1"], ["enc_quiet1"]),
        helper.make_node("Sub", ["enc_one", "enc_prev2"], ["enc_quiet2"]),
        helper.make_node("Mul", ["enc_sounds", "enc_quiet1"], ["enc_onset1"]),
        helper.make_node("Mul", ["enc_onset1", "enc_quiet2"], ["enc_onset"]),
        helper.make_node("Sub", ["enc_two", "enc_next"], ["enc_kind"]),
        helper.make_node("Mul", ["enc_onset", "enc_kind"], ["enc_mark"]),
        helper.make_node("Concat", ["enc_mark", "enc_sounds"], ["encoder"], axis=1),
        helper.make_node("Add", ["mel_length", "enc_seven"], ["enc_rounded"]),
        helper.make_node("Div", ["enc_rounded", "enc_eight32"], ["encoder_length"]),
    ]
    return helper.make_graph(
        nodes, "encoder",
        [tensor("mel", TensorProto.FLOAT, [1, MEL_BINS, "T_mel"]),
         tensor("mel_length", TensorProto.INT32, [1])],
        [tensor("encoder", TensorProto.FLOAT, [1, 2, "T_enc"]),
         tensor("encoder_length", TensorProto.INT32, [1])],
        initializer=initializers)


def decoder_graph():
    state = [LAYERS, 1, HIDDEN]
    return helper.make_graph(
        [helper.make_node("Cast", ["targets"], ["dec_token"], to=TensorProto.FLOAT),
         helper.make_node("Reshape", ["dec_token", "dec_shape"], ["decoder"]),
         helper.make_node("Identity", ["h_in"], ["h_out"]),
         helper.make_node("Identity", ["c_in"], ["c_out"])],
        "decoder",
        [tensor("targets", TensorProto.INT32, [1, 1]),
         tensor("target_length", TensorProto.INT32, [1]),
         tensor("h_in", TensorProto.FLOAT, state), tensor("c_in", TensorProto.FLOAT, state)],
        [tensor("decoder", TensorProto.FLOAT, [1, 1, 1]),
         tensor("h_out", TensorProto.FLOAT, state), tensor("c_out", TensorProto.FLOAT, state)],
        initializer=[const("dec_shape", [1, 1, 1], np.int64)])


def joint_graph():
    return helper.make_graph(
        [helper.make_node("Slice", ["encoder_step", "jnt_start", "jnt_end", "jnt_axis"], ["jnt_mark"]),
         helper.make_node("Equal", ["jnt_mark", "jnt_one"], ["jnt_long"]),
         helper.make_node("Equal", ["jnt_mark", "jnt_two"], ["jnt_double"]),
         helper.make_node("Equal", ["decoder_step", "jnt_beep_f"], ["jnt_after_beep"]),
         helper.make_node("Equal", ["decoder_step", "jnt_boop_f"], ["jnt_after_boop"]),
         helper.make_node("Not", ["jnt_after_beep"], ["jnt_not_after_beep"]),
         helper.make_node("Not", ["jnt_after_boop"], ["jnt_not_after_boop"]),
         helper.make_node("And", ["jnt_long", "jnt_not_after_beep"], ["jnt_emit_beep"]),
         helper.make_node("And", ["jnt_double", "jnt_not_after_boop"], ["jnt_emit_boop"]),
         helper.make_node("Where", ["jnt_emit_boop", "jnt_boop", "jnt_blank"], ["jnt_or_boop"]),
         helper.make_node("Where", ["jnt_emit_beep", "jnt_beep", "jnt_or_boop"], ["token_id"]),
         helper.make_node("Identity", ["jnt_prob"], ["token_prob"])],
        "joint",
        [tensor("encoder_step", TensorProto.FLOAT, [1, 2, 1]),
         tensor("decoder_step", TensorProto.FLOAT, [1, 1, 1])],
        [tensor("token_id", TensorProto.INT32, [1, 1, 1]),
         tensor("token_prob", TensorProto.FLOAT, [1, 1, 1])],
        initializer=[const("jnt_start", [0], np.int64), const("jnt_end", [1], np.int64),
                     const("jnt_axis", [1], np.int64), const("jnt_one", [1.0], np.float32),
                     const("jnt_two", [2.0], np.float32), const("jnt_beep_f", [5.0], np.float32),
                     const("jnt_boop_f", [6.0], np.float32), const("jnt_beep", [5], np.int32),
                     const("jnt_boop", [6], np.int32), const("jnt_blank", [BLANK], np.int32),
                     const("jnt_prob", np.full((1, 1, 1), 0.75), np.float32)])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    if os.path.isdir(root):
        shutil.rmtree(root)
    folder = os.path.join(root, FOLDER)
    os.makedirs(folder)
    save(folder, "parakeet_unified_encoder_streaming_70_7_7_int8", encoder_graph(), "live encoder")
    save(folder, "parakeet_unified_encoder_int8", encoder_graph(), "offline encoder")
    save(folder, "parakeet_unified_decoder", decoder_graph(), "decoder")
    save(folder, "parakeet_unified_joint_decision_single_step", joint_graph(), "joint decision")
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump({"0": "<unk>", "1": "\u2581a", "2": "b", "5": "\u2581beep", "6": "\u2581boop"},
                  out, ensure_ascii=False)
    with open(os.path.join(folder, "metadata.json"), "w") as out:
        json.dump({"model": "tiny parakeet unified", "blank_idx": BLANK}, out)


if __name__ == "__main__":
    main()
