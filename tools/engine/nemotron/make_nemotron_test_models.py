#!/usr/bin/python3
"""Makes tiny English streaming Nemotron model folders for the engine's tests.

Usage: make_nemotron_test_models.py OUTPUT_ROOT

OUTPUT_ROOT gets "fused" and "bare", each holding encoder/encoder_int8.mlmodelc, decoder.mlmodelc,
joint.mlmodelc (each a compiled-model folder with coremldata.bin and model.onnx), tokenizer.json
and metadata.json; "fused" also holds decoder_joint.mlmodelc and preprocessor.mlmodelc, so it is
the whole file set of a hub download. The models take and give the real feature names, shapes and
types, and compute something a test can check:

  encoder  counts the chunks its caches have carried in "cache_len" (and adds one to every cache
           element it hands back); encoded[0, 0, t] is the stream frame chunks * T + t, channel 1
           is zero (T encoder frames per chunk)
  decoder  decoder_out = the token everywhere; h_out = h_in + 1; c_out = c_in
  joint    logits one-hot at token s mod 8 for stream frame s when s is even and the last token
           differs, else at the blank 8
  fused    the joint's rule from "token", with the decoder's state update
  preprocessor  passes "audio_signal" through as "mel"; the recognizer computes its own mel

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
MELS = 128
CHUNK_MEL_FRAMES = 8
PRE_ENCODE_CACHE = 2
TOTAL_MEL_FRAMES = CHUNK_MEL_FRAMES + PRE_ENCODE_CACHE
FRAMES = 2
WIDTH = 2
HIDDEN = 3
VOCAB = 8
BLANK = VOCAB
CHANNEL_CACHE = [1, 1, 2, 2]
TIME_CACHE = [1, 1, 2, 3]
STATE = [1, 1, HIDDEN]


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(path, graph):
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-nemotron-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny Nemotron model",
                                "license": "MIT", "version": "1.0"}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def encoder_graph():
    nodes = [
        helper.make_node("Sub", ["cache_len", "e_one32"], ["e_chunks32"]),
        helper.make_node("Cast", ["e_chunks32"], ["e_chunks"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["e_chunks", "e_frames"], ["e_first"]),
        helper.make_node("Add", ["e_first", "e_range"], ["e_stream"]),
        helper.make_node("Reshape", ["e_stream", "e_row_shape"], ["e_row"]),
        helper.make_node("Concat", ["e_row", "e_zeros"], ["encoded"], axis=1),
        helper.make_node("Add", ["cache_channel", "e_onef"], ["cache_channel_out"]),
        helper.make_node("Add", ["cache_time", "e_onef"], ["cache_time_out"]),
        helper.make_node("Add", ["cache_len", "e_one32"], ["cache_len_out"]),
    ]
    initializers = [
        const("e_frames", [float(FRAMES)], np.float32),
        const("e_range", np.arange(FRAMES, dtype=np.float32), np.float32),
        const("e_row_shape", [1, 1, FRAMES], np.int64),
        const("e_zeros", np.zeros((1, WIDTH - 1, FRAMES)), np.float32),
        const("e_onef", [1.0], np.float32),
        const("e_one32", [1], np.int32),
    ]
    inputs = [tensor("mel", TensorProto.FLOAT, [1, MELS, TOTAL_MEL_FRAMES]),
              tensor("mel_length", TensorProto.INT32, [1]),
              tensor("cache_channel", TensorProto.FLOAT, CHANNEL_CACHE),
              tensor("cache_time", TensorProto.FLOAT, TIME_CACHE),
              tensor("cache_len", TensorProto.INT32, [1])]
    outputs = [tensor("encoded", TensorProto.FLOAT, [1, WIDTH, FRAMES]),
               tensor("cache_channel_out", TensorProto.FLOAT, CHANNEL_CACHE),
               tensor("cache_time_out", TensorProto.FLOAT, TIME_CACHE),
               tensor("cache_len_out", TensorProto.INT32, [1])]
    return helper.make_graph(nodes, "encoder", inputs, outputs, initializer=initializers)


def state_nodes():
    return [helper.make_node("Add", ["h_in", "st_one"], ["h_out"]),
            helper.make_node("Identity", ["c_in"], ["c_out"])], [const("st_one", [1.0], np.float32)]


def step_inputs():
    return [tensor("token", TensorProto.INT32, [1, 1]),
            tensor("token_length", TensorProto.INT32, [1]),
            tensor("h_in", TensorProto.FLOAT, STATE), tensor("c_in", TensorProto.FLOAT, STATE)]


def decoder_graph():
    nodes, initializers = state_nodes()
    nodes += [
        helper.make_node("Cast", ["token"], ["d_token"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["d_token", "d_unit"], ["d_token3"]),
        helper.make_node("Expand", ["d_token3", "d_shape"], ["decoder_out"]),
    ]
    initializers += [const("d_unit", [1, 1, 1], np.int64),
                     const("d_shape", [1, HIDDEN, 1], np.int64)]
    return helper.make_graph(
        nodes, "decoder", step_inputs(),
        [tensor("decoder_out", TensorProto.FLOAT, [1, HIDDEN, 1]),
         tensor("h_out", TensorProto.FLOAT, STATE), tensor("c_out", TensorProto.FLOAT, STATE)],
        initializer=initializers)


def rule_nodes(last_token):
    """encoder's channel 0 (the stream frame) and `last_token` (float [1]) -> one-hot logits."""
    nodes = [
        helper.make_node("Slice", ["encoder", "r_zero", "r_one", "r_axis"], ["r_frame3"]),
        helper.make_node("Reshape", ["r_frame3", "r_flat"], ["r_frame"]),
        helper.make_node("Mod", ["r_frame", "r_two"], ["r_parity"], fmod=1),
        helper.make_node("Mod", ["r_frame", "r_vocab"], ["r_candidate"], fmod=1),
        helper.make_node("Equal", ["r_parity", "r_zerof"], ["r_speaks"]),
        helper.make_node("Equal", ["r_candidate", last_token], ["r_repeats"]),
        helper.make_node("Not", ["r_repeats"], ["r_new"]),
        helper.make_node("And", ["r_speaks", "r_new"], ["r_emits"]),
        helper.make_node("Where", ["r_emits", "r_candidate", "r_blank"], ["r_choice"]),
        helper.make_node("Cast", ["r_choice"], ["r_choice64"], to=TensorProto.INT64),
        helper.make_node("Reshape", ["r_choice64", "r_index_shape"], ["r_index"]),
        helper.make_node("OneHot", ["r_index", "r_depth", "r_values"], ["logits"], axis=-1),
    ]
    initializers = [
        const("r_zero", [0], np.int64), const("r_one", [1], np.int64),
        const("r_axis", [1], np.int64), const("r_flat", [1], np.int64),
        const("r_two", [2.0], np.float32), const("r_vocab", [float(VOCAB)], np.float32),
        const("r_zerof", [0.0], np.float32), const("r_blank", [float(BLANK)], np.float32),
        const("r_index_shape", [1, 1, 1], np.int64), const("r_depth", [VOCAB + 1], np.int64),
        const("r_values", [0.0, 1.0], np.float32),
    ]
    return nodes, initializers


def joint_graph():
    nodes = [
        helper.make_node("Slice", ["decoder", "j_zero", "j_one", "j_axis"], ["j_last3"]),
        helper.make_node("Reshape", ["j_last3", "j_flat"], ["j_last"]),
    ]
    initializers = [const("j_zero", [0], np.int64), const("j_one", [1], np.int64),
                    const("j_axis", [1], np.int64), const("j_flat", [1], np.int64)]
    rule, rule_init = rule_nodes("j_last")
    return helper.make_graph(
        nodes + rule, "joint",
        [tensor("encoder", TensorProto.FLOAT, [1, WIDTH, 1]),
         tensor("decoder", TensorProto.FLOAT, [1, HIDDEN, 1])],
        [tensor("logits", TensorProto.FLOAT, [1, 1, 1, VOCAB + 1])],
        initializer=initializers + rule_init)


def decoder_joint_graph():
    nodes, initializers = state_nodes()
    nodes += [helper.make_node("Cast", ["token"], ["f_last2"], to=TensorProto.FLOAT),
              helper.make_node("Reshape", ["f_last2", "f_flat"], ["f_last"])]
    initializers += [const("f_flat", [1], np.int64)]
    rule, rule_init = rule_nodes("f_last")
    return helper.make_graph(
        nodes + rule, "decoder_joint",
        step_inputs() + [tensor("encoder", TensorProto.FLOAT, [1, WIDTH, 1])],
        [tensor("logits", TensorProto.FLOAT, [1, 1, 1, VOCAB + 1]),
         tensor("h_out", TensorProto.FLOAT, STATE), tensor("c_out", TensorProto.FLOAT, STATE)],
        initializer=initializers + rule_init)


def preprocessor_graph():
    nodes = [helper.make_node("Identity", ["audio_signal"], ["mel"])]
    return helper.make_graph(nodes, "preprocessor",
                             [tensor("audio_signal", TensorProto.FLOAT, [1, "samples"])],
                             [tensor("mel", TensorProto.FLOAT, [1, "samples"])])


def main():
    root = sys.argv[1]
    metadata = {"sample_rate": 16000, "mel_features": MELS, "chunk_mel_frames": CHUNK_MEL_FRAMES,
                "chunk_ms": CHUNK_MEL_FRAMES * 10, "pre_encode_cache": PRE_ENCODE_CACHE,
                "total_mel_frames": TOTAL_MEL_FRAMES, "vocab_size": VOCAB, "blank_idx": BLANK,
                "encoder_dim": WIDTH, "decoder_hidden": HIDDEN, "decoder_layers": 1,
                "cache_channel_shape": CHANNEL_CACHE, "cache_time_shape": TIME_CACHE}
    for name in ("fused", "bare"):
        folder = os.path.join(root, name)
        save(os.path.join(folder, "encoder", "encoder_int8.mlmodelc"), encoder_graph())
        save(os.path.join(folder, "decoder.mlmodelc"), decoder_graph())
        save(os.path.join(folder, "joint.mlmodelc"), joint_graph())
        if name == "fused":
            save(os.path.join(folder, "decoder_joint.mlmodelc"), decoder_joint_graph())
            save(os.path.join(folder, "preprocessor.mlmodelc"), preprocessor_graph())
        vocabulary = {str(token): "\u2581t%d" % token for token in range(VOCAB)}
        with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
            json.dump(vocabulary, out, ensure_ascii=False)
        with open(os.path.join(folder, "metadata.json"), "w") as out:
            json.dump(metadata, out)


if __name__ == "__main__":
    main()
