#!/usr/bin/python3
"""Makes a tiny Cohere Transcribe model folder for the engine's and the application's tests.

Usage: make_cohere_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets cohere_encoder.mlmodelc, the two cache-external decoders
(cohere_decoder_cache_external_v2.mlmodelc with a 108-long self-attention mask,
cohere_decoder_cache_external.mlmodelc with a growing one) and vocab.json. The models have the
real feature names, shapes and types and compute something a test can steer:

  encoder  hidden_states[0, e, c] = mean of input_features² over the 128 bands and frames
           8e … 8e+7 (zero past frame 3500), for c = 0 … 3: [1, 438, 4] float32
  decoder  every k cache out = k cache + 1 and every v cache out = v cache + 2 (float16), so the
           step count the caches carry is (Σ k[0,0,0,0] + Σ v[0,0,0,0] / 2) / 16; speech = the
           sum of hidden_states[0, :, 0] over the frames the cross-attention mask leaves open is
           above 1; logits [1, 1, 64] float16 hold 10 at the chosen id and 0 elsewhere, the
           chosen id being 20 ("▁hello") at step 9, 21 ("▁world") at step 10 and 3 (end)
           otherwise or without speech

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
FRAMES, BANDS, ENCODED, CHANNELS = 3500, 128, 438, 4
LAYERS, HEADS, POSITIONS, HEAD_DIM = 8, 8, 108, 128
VOCAB = 64
WORDS = {9: 20, 10: 21}


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph, kind):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-cohere-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny Cohere " + kind,
                                "license": "MIT", "version": "1.0"}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def encoder_graph():
    nodes = [
        helper.make_node("Mul", ["input_features", "input_features"], ["enc_sq"]),
        helper.make_node("Pad", ["enc_sq", "enc_pads"], ["enc_padded"]),
        helper.make_node("Reshape", ["enc_padded", "enc_blocks"], ["enc_blocked"]),
        helper.make_node("ReduceMean", ["enc_blocked"], ["enc_energy"], axes=[1, 3], keepdims=0),
        helper.make_node("Unsqueeze", ["enc_energy", "enc_last"], ["enc_column"]),
        helper.make_node("Tile", ["enc_column", "enc_repeats"], ["enc_tiled"]),
        helper.make_node("Cast", ["feature_length"], ["enc_length"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["enc_length", "enc_zero"], ["enc_unused"]),
        helper.make_node("Add", ["enc_tiled", "enc_unused"], ["hidden_states"]),
    ]
    padding = ENCODED * 8 - FRAMES
    initializers = [
        const("enc_pads", [0, 0, 0, 0, 0, padding], np.int64),
        const("enc_blocks", [1, BANDS, ENCODED, 8], np.int64),
        const("enc_last", [2], np.int64),
        const("enc_repeats", [1, 1, CHANNELS], np.int64),
        const("enc_zero", [0.0], np.float32),
    ]
    return helper.make_graph(
        nodes, "encoder",
        [tensor("input_features", TensorProto.FLOAT, [1, BANDS, FRAMES]),
         tensor("feature_length", TensorProto.INT32, [1])],
        [tensor("hidden_states", TensorProto.FLOAT, [1, ENCODED, CHANNELS])],
        initializer=initializers)


def decoder_graph(fixed_mask):
    cache = [1, HEADS, POSITIONS, HEAD_DIM]
    nodes, inputs, outputs = [], [], []
    initializers = [
        const("dec_k_step", [1.0], np.float16),
        const("dec_v_step", [2.0], np.float16),
        const("dec_origin", [0, 0, 0, 0], np.int64),
        const("dec_one_each", [1, 1, 1, 1], np.int64),
        const("dec_scalar", [1], np.int64),
        const("dec_table", [WORDS.get(step, 3) for step in range(POSITIONS + 1)], np.int64),
        const("dec_open", [10000.0], np.float32),
        const("dec_channel_start", [0, 0, 0], np.int64),
        const("dec_channel_end", [1, ENCODED, 1], np.int64),
        const("dec_frames", [1, ENCODED], np.int64),
        const("dec_threshold", [1.0], np.float32),
        const("dec_end", [3], np.int64),
        const("dec_depth", [VOCAB], np.int64),
        const("dec_values", [0.0, 10.0], np.float32),
        const("dec_logits_shape", [1, 1, VOCAB], np.int64),
        const("dec_zero", [0.0], np.float32),
    ]
    k_corners, v_corners = [], []
    for layer in range(LAYERS):
        for kind, step, corners in (("k", "dec_k_step", k_corners), ("v", "dec_v_step", v_corners)):
            name = "%s_cache_%d" % (kind, layer)
            inputs.append(tensor(name, TensorProto.FLOAT16, cache))
            outputs.append(tensor(name + "_out", TensorProto.FLOAT16, cache))
            nodes.append(helper.make_node("Add", [name, step], [name + "_out"]))
            nodes.append(helper.make_node("Slice", [name, "dec_origin", "dec_one_each"],
                                          [name + "_corner"]))
            corners.append(name + "_corner")
    nodes += [
        helper.make_node("Sum", k_corners, ["dec_k_sum"]),
        helper.make_node("Sum", v_corners, ["dec_v_sum"]),
        helper.make_node("Cast", ["dec_k_sum"], ["dec_k_sum32"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["dec_v_sum"], ["dec_v_sum32"], to=TensorProto.FLOAT),
        helper.make_node("Div", ["dec_v_sum32", "dec_v_step32"], ["dec_v_half"]),
        helper.make_node("Add", ["dec_k_sum32", "dec_v_half"], ["dec_corner_sum"]),
        helper.make_node("Div", ["dec_corner_sum", "dec_sixteen"], ["dec_count"]),
        helper.make_node("Reshape", ["dec_count", "dec_scalar"], ["dec_count1"]),
        helper.make_node("Cast", ["dec_count1"], ["dec_step"], to=TensorProto.INT64),
        helper.make_node("Gather", ["dec_table", "dec_step"], ["dec_word"]),
        helper.make_node("Cast", ["cross_attention_mask"], ["dec_mask32"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["dec_mask32", "dec_open"], ["dec_opened"]),
        helper.make_node("Div", ["dec_opened", "dec_open"], ["dec_weight4"]),
        helper.make_node("Reshape", ["dec_weight4", "dec_frames"], ["dec_weight"]),
        helper.make_node("Slice", ["encoder_hidden_states", "dec_channel_start", "dec_channel_end"],
                         ["dec_channel"]),
        helper.make_node("Reshape", ["dec_channel", "dec_frames"], ["dec_energy"]),
        helper.make_node("Mul", ["dec_energy", "dec_weight"], ["dec_weighted"]),
        helper.make_node("ReduceSum", ["dec_weighted"], ["dec_speech_sum"], keepdims=0),
        helper.make_node("Greater", ["dec_speech_sum", "dec_threshold"], ["dec_speech"]),
        helper.make_node("Where", ["dec_speech", "dec_word", "dec_end"], ["dec_choice"]),
        helper.make_node("OneHot", ["dec_choice", "dec_depth", "dec_values"], ["dec_hot"]),
        # The id inputs and the self-attention mask take part, with no weight.
        helper.make_node("Cast", ["input_id"], ["dec_id32"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["position_id"], ["dec_position32"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["attention_mask"], ["dec_self32"], to=TensorProto.FLOAT),
        helper.make_node("ReduceSum", ["dec_self32"], ["dec_self_sum"], keepdims=0),
        helper.make_node("Add", ["dec_id32", "dec_position32"], ["dec_ids_sum"]),
        helper.make_node("ReduceSum", ["dec_ids_sum"], ["dec_ids_total"], keepdims=0),
        helper.make_node("Add", ["dec_ids_total", "dec_self_sum"], ["dec_unused_sum"]),
        helper.make_node("Mul", ["dec_unused_sum", "dec_zero"], ["dec_unused"]),
        helper.make_node("Add", ["dec_hot", "dec_unused"], ["dec_hot_used"]),
        helper.make_node("Reshape", ["dec_hot_used", "dec_logits_shape"], ["dec_logits32"]),
        helper.make_node("Cast", ["dec_logits32"], ["logits"], to=TensorProto.FLOAT16),
    ]
    initializers += [const("dec_v_step32", [2.0], np.float32),
                     const("dec_sixteen", [LAYERS * 2.0], np.float32)]
    mask_length = POSITIONS if fixed_mask else "positions"
    inputs = [
        tensor("input_id", TensorProto.INT32, [1, 1]),
        tensor("position_id", TensorProto.INT32, [1, 1]),
        tensor("encoder_hidden_states", TensorProto.FLOAT, [1, ENCODED, CHANNELS]),
        tensor("cross_attention_mask", TensorProto.FLOAT16, [1, 1, 1, ENCODED]),
        tensor("attention_mask", TensorProto.FLOAT16, [1, 1, 1, mask_length]),
    ] + inputs
    outputs = [tensor("logits", TensorProto.FLOAT16, [1, 1, VOCAB])] + outputs
    return helper.make_graph(nodes, "decoder", inputs, outputs, initializer=initializers)


def vocabulary():
    pieces = {0: "<unk>", 1: "<|nospeech|>", 2: "<pad>", 3: "<|endoftext|>",
              4: "<|startofcontext|>", 5: "<|pnc|>", 7: "<|startoftranscript|>",
              9: "<|noitn|>", 11: "<|notimestamp|>", 13: "<|nodiarize|>",
              16: "<|emo:undefined|>", 20: "\u2581hello", 21: "\u2581world",
              22: "<0xC3>", 23: "<0xA9>", 62: "<|en|>"}
    return {str(key): value for key, value in pieces.items()}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "cohere_encoder", encoder_graph(), "encoder")
    save(folder, "cohere_decoder_cache_external_v2", decoder_graph(True), "decoder v2")
    save(folder, "cohere_decoder_cache_external", decoder_graph(False), "decoder v1")
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary(), out, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
