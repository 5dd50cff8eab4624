#!/usr/bin/python3
"""Makes a tiny end-of-utterance streaming model set for each chunk size, for the engine's tests.

Usage: make_eou_test_models.py OUTPUT_ROOT

OUTPUT_ROOT gets "160ms", "320ms" and "1280ms", each holding streaming_encoder.mlmodelc,
decoder.mlmodelc, joint_decision.mlmodelc, decoder_joint_decision_fused.mlmodelc (each a
compiled-model folder with coremldata.bin and model.onnx) and vocab.json. The models take and give
the real feature names, shapes and types, and compute something a test can check:

  encoder  counts the windows its caches have carried in "cache_last_channel_len" (and adds one
           to every cache element it hands back); encoded_output[0, 0, f] is the stream frame
           windows * F + f, channels 1..3 are zero (F encoder frames per window)
  decoder  decoder = the target token everywhere; h_out = h_in + 1; c_out = c_in
  joint    at stream frame s after last token d: token 100 + s when s mod 4 == 1 and d differs,
           the end-of-utterance token 1024 when s mod 16 == 14, else the blank 1026
  fused    the joint's rule from "targets", with the decoder's state update

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
HIDDEN = 4
PREDICTION = 640
BLANK = 1026
EOU = 1024

# folder, mel frames, encoder frames, pre-cache frames
CHUNK_SIZES = [("160ms", 17, 2, 16), ("320ms", 64, 4, 9), ("1280ms", 129, 16, 16)]


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-eou-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny EOU " + name,
                                "license": "MIT", "version": "1.0"}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def encoder_graph(mel_frames, frames, pre_cache):
    nodes = [
        helper.make_node("Cast", ["cache_last_channel_len"], ["enc_windows"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["enc_windows", "enc_frames"], ["enc_first"]),
        helper.make_node("Add", ["enc_first", "enc_range"], ["enc_stream"]),
        helper.make_node("Reshape", ["enc_stream", "enc_row_shape"], ["enc_row"]),
        helper.make_node("Concat", ["enc_row", "enc_zeros"], ["encoded_output"], axis=1),
        helper.make_node("Identity", ["pre_cache"], ["new_pre_cache"]),
        helper.make_node("Add", ["cache_last_channel", "enc_onef"], ["new_cache_last_channel"]),
        helper.make_node("Add", ["cache_last_time", "enc_onef"], ["new_cache_last_time"]),
        helper.make_node("Add", ["cache_last_channel_len", "enc_one32"],
                         ["new_cache_last_channel_len"]),
    ]
    initializers = [
        const("enc_frames", [float(frames)], np.float32),
        const("enc_range", np.arange(frames, dtype=np.float32), np.float32),
        const("enc_row_shape", [1, 1, frames], np.int64),
        const("enc_zeros", np.zeros((1, HIDDEN - 1, frames)), np.float32),
        const("enc_onef", [1.0], np.float32),
        const("enc_one32", [1], np.int32),
    ]
    inputs = [tensor("audio_signal", TensorProto.FLOAT, [1, 128, mel_frames]),
              tensor("audio_length", TensorProto.INT32, [1]),
              tensor("pre_cache", TensorProto.FLOAT, [1, 128, pre_cache]),
              tensor("cache_last_channel", TensorProto.FLOAT, [17, 1, 70, 512]),
              tensor("cache_last_time", TensorProto.FLOAT, [17, 1, 512, 8]),
              tensor("cache_last_channel_len", TensorProto.INT32, [1])]
    outputs = [tensor("encoded_output", TensorProto.FLOAT, [1, HIDDEN, frames]),
               tensor("new_pre_cache", TensorProto.FLOAT, [1, 128, pre_cache]),
               tensor("new_cache_last_channel", TensorProto.FLOAT, [17, 1, 70, 512]),
               tensor("new_cache_last_time", TensorProto.FLOAT, [17, 1, 512, 8]),
               tensor("new_cache_last_channel_len", TensorProto.INT32, [1])]
    return helper.make_graph(nodes, "streaming_encoder", inputs, outputs, initializer=initializers)


STATE = [1, 1, PREDICTION]


def state_nodes():
    return [helper.make_node("Add", ["h_in", "st_one"], ["h_out"]),
            helper.make_node("Identity", ["c_in"], ["c_out"])], [const("st_one", [1.0], np.float32)]


def decoder_graph():
    nodes, initializers = state_nodes()
    nodes += [
        helper.make_node("Cast", ["targets"], ["dec_token"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["dec_token", "dec_unit"], ["dec_token3"]),
        helper.make_node("Expand", ["dec_token3", "dec_shape"], ["decoder"]),
    ]
    initializers += [const("dec_unit", [1, 1, 1], np.int64),
                     const("dec_shape", [1, PREDICTION, 1], np.int64)]
    return helper.make_graph(
        nodes, "decoder",
        [tensor("targets", TensorProto.INT32, [1, 1]),
         tensor("target_length", TensorProto.INT32, [1]),
         tensor("h_in", TensorProto.FLOAT, STATE), tensor("c_in", TensorProto.FLOAT, STATE)],
        [tensor("decoder", TensorProto.FLOAT, [1, PREDICTION, 1]),
         tensor("h_out", TensorProto.FLOAT, STATE), tensor("c_out", TensorProto.FLOAT, STATE)],
        initializer=initializers)


def rule_nodes(last_token, token_shape):
    """encoder_step's channel 0 (the stream frame) and `last_token` (float [1]) -> token_id."""
    nodes = [
        helper.make_node("Slice", ["encoder_step", "r_zero", "r_one", "r_axis"], ["r_frame3"]),
        helper.make_node("Reshape", ["r_frame3", "r_flat"], ["r_frame"]),
        helper.make_node("Mod", ["r_frame", "r_four"], ["r_mod4"], fmod=1),
        helper.make_node("Mod", ["r_frame", "r_sixteen"], ["r_mod16"], fmod=1),
        helper.make_node("Add", ["r_frame", "r_hundred"], ["r_candidate"]),
        helper.make_node("Equal", ["r_mod4", "r_onef"], ["r_speaks"]),
        helper.make_node("Equal", ["r_candidate", last_token], ["r_repeats"]),
        helper.make_node("Not", ["r_repeats"], ["r_new"]),
        helper.make_node("And", ["r_speaks", "r_new"], ["r_emits"]),
        helper.make_node("Equal", ["r_mod16", "r_fourteen"], ["r_ends"]),
        helper.make_node("Where", ["r_ends", "r_eou", "r_blank"], ["r_silent"]),
        helper.make_node("Where", ["r_emits", "r_candidate", "r_silent"], ["r_choice"]),
        helper.make_node("Cast", ["r_choice"], ["r_choice32"], to=TensorProto.INT32),
        helper.make_node("Reshape", ["r_choice32", "r_token_shape"], ["token_id"]),
    ]
    initializers = [
        const("r_zero", [0], np.int64), const("r_one", [1], np.int64),
        const("r_axis", [1], np.int64), const("r_flat", [1], np.int64),
        const("r_four", [4.0], np.float32), const("r_sixteen", [16.0], np.float32),
        const("r_hundred", [100.0], np.float32), const("r_onef", [1.0], np.float32),
        const("r_fourteen", [14.0], np.float32), const("r_eou", [float(EOU)], np.float32),
        const("r_blank", [float(BLANK)], np.float32),
        const("r_token_shape", token_shape, np.int64),
    ]
    return nodes, initializers


def joint_graph():
    nodes = [
        helper.make_node("Slice", ["decoder_step", "j_zero", "j_one", "j_axis"], ["j_last3"]),
        helper.make_node("Reshape", ["j_last3", "j_flat"], ["j_last"]),
    ]
    initializers = [const("j_zero", [0], np.int64), const("j_one", [1], np.int64),
                    const("j_axis", [1], np.int64), const("j_flat", [1], np.int64)]
    rule, rule_init = rule_nodes("j_last", [1, 1, 1])
    return helper.make_graph(
        nodes + rule, "joint_decision",
        [tensor("encoder_step", TensorProto.FLOAT, [1, HIDDEN, 1]),
         tensor("decoder_step", TensorProto.FLOAT, [1, PREDICTION, 1])],
        [tensor("token_id", TensorProto.INT32, [1, 1, 1])], initializer=initializers + rule_init)


def fused_graph():
    nodes, initializers = state_nodes()
    nodes += [helper.make_node("Cast", ["targets"], ["f_last2"], to=TensorProto.FLOAT),
              helper.make_node("Reshape", ["f_last2", "f_flat"], ["f_last"])]
    initializers += [const("f_flat", [1], np.int64)]
    rule, rule_init = rule_nodes("f_last", [1])
    return helper.make_graph(
        nodes + rule, "decoder_joint_decision_fused",
        [tensor("targets", TensorProto.INT32, [1, 1]),
         tensor("h_in", TensorProto.FLOAT, STATE), tensor("c_in", TensorProto.FLOAT, STATE),
         tensor("encoder_step", TensorProto.FLOAT, [1, HIDDEN, 1])],
        [tensor("token_id", TensorProto.INT32, [1]),
         tensor("h_out", TensorProto.FLOAT, STATE), tensor("c_out", TensorProto.FLOAT, STATE)],
        initializer=initializers + rule_init)


def main():
    root = sys.argv[1]
    for folder_name, mel_frames, frames, pre_cache in CHUNK_SIZES:
        folder = os.path.join(root, folder_name)
        os.makedirs(folder, exist_ok=True)
        save(folder, "streaming_encoder", encoder_graph(mel_frames, frames, pre_cache))
        save(folder, "decoder", decoder_graph())
        save(folder, "joint_decision", joint_graph())
        save(folder, "decoder_joint_decision_fused", fused_graph())
        vocabulary = {str(100 + frame): "\u2581w%d" % frame for frame in range(0, 4096)}
        with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
            json.dump(vocabulary, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
