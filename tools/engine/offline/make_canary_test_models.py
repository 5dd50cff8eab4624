#!/usr/bin/python3
"""Makes a tiny Canary 1B v2 model folder for the engine's tests.

Usage: make_canary_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets Preprocessor, Projection and the fp16 and int8 Encoder and Decoder as compiled
models (Name.mlmodelc with coremldata.bin and model.onnx), the int4 pair as packages
(Name.mlpackage with Manifest.json and model.onnx), and vocab.json. The models have the real
feature names, shapes and types and compute something a test can steer:

  preprocessor  processed[0, b, f] = audio_signal[0, 128 f + b]: [1, 128, 1501];
                processed_length = audio_length / 160 + 1
  encoder       encoder[0, c, k] = features[0, c mod 128, 8 k]²: [1, 1024, 188];
                encoder_length = (features_length + 7) / 8
  decoder       speech = Σ encoder_embeddings[0, f, 0] · encoder_mask[0, f] > 0.01; row p of
                decoder [1, 128, 1024] is one-hot at 20 ("▁hello") for p = 9, 21 ("▁world") for
                p = 10, 22 ("<|en|>") for p = 11, and 3 (end) elsewhere or without speech
  projection    logits [1, 64] float16 = hidden[0, 0:64]

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
WINDOW, BINS, FRAMES, CHANNELS, ENCODED, POSITIONS, VOCAB = 240000, 128, 1501, 1024, 188, 128, 64
WORDS = {9: 20, 10: 21, 11: 22}


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def model_of(graph):
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-canary-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def save(folder, name, graph, package=False):
    path = os.path.join(folder, name + (".mlpackage" if package else ".mlmodelc"))
    os.makedirs(path, exist_ok=True)
    onnx.save(model_of(graph), os.path.join(path, "model.onnx"))
    metadata = {"author": "Sayl tests", "description": "Tiny Canary " + name, "license": "MIT",
                "version": "1.0"}
    if package:
        with open(os.path.join(path, "Manifest.json"), "w") as out:
            json.dump({"metadata": metadata}, out, indent=2)
    else:
        with open(os.path.join(path, "coremldata.bin"), "w") as out:
            json.dump({"metadata": metadata}, out, indent=2)


def preprocessor_graph():
    nodes = [
        helper.make_node("Slice", ["audio_signal", "pre_start", "pre_end", "pre_axis"], ["pre_used"]),
        helper.make_node("Reshape", ["pre_used", "pre_shape"], ["pre_framed"]),
        helper.make_node("Transpose", ["pre_framed"], ["processed"], perm=[0, 2, 1]),
        helper.make_node("Div", ["audio_length", "pre_hop"], ["pre_whole"]),
        helper.make_node("Add", ["pre_whole", "pre_one"], ["processed_length"]),
    ]
    initializers = [const("pre_start", [0], np.int64), const("pre_end", [BINS * FRAMES], np.int64),
                    const("pre_axis", [1], np.int64), const("pre_shape", [1, FRAMES, BINS], np.int64),
                    const("pre_hop", [160], np.int32), const("pre_one", [1], np.int32)]
    return helper.make_graph(
        nodes, "preprocessor",
        [tensor("audio_signal", TensorProto.FLOAT, [1, WINDOW]),
         tensor("audio_length", TensorProto.INT32, [1])],
        [tensor("processed", TensorProto.FLOAT, [1, BINS, FRAMES]),
         tensor("processed_length", TensorProto.INT32, [1])], initializer=initializers)


def encoder_graph():
    nodes = [
        helper.make_node("Slice", ["features", "enc_start", "enc_end", "enc_axis", "enc_step"],
                         ["enc_picked"]),
        helper.make_node("Mul", ["enc_picked", "enc_picked"], ["enc_energy"]),
        helper.make_node("Tile", ["enc_energy", "enc_repeats"], ["encoder"]),
        helper.make_node("Add", ["features_length", "enc_round"], ["enc_up"]),
        helper.make_node("Div", ["enc_up", "enc_eight"], ["encoder_length"]),
    ]
    initializers = [const("enc_start", [0], np.int64), const("enc_end", [FRAMES], np.int64),
                    const("enc_axis", [2], np.int64), const("enc_step", [8], np.int64),
                    const("enc_repeats", [1, CHANNELS // BINS, 1], np.int64),
                    const("enc_round", [7], np.int32), const("enc_eight", [8], np.int32)]
    return helper.make_graph(
        nodes, "encoder",
        [tensor("features", TensorProto.FLOAT, [1, BINS, FRAMES]),
         tensor("features_length", TensorProto.INT32, [1])],
        [tensor("encoder", TensorProto.FLOAT, [1, CHANNELS, ENCODED]),
         tensor("encoder_length", TensorProto.INT32, [1])], initializer=initializers)


def decoder_graph():
    table = [WORDS.get(p, 3) for p in range(POSITIONS)]
    nodes = [
        helper.make_node("Slice", ["encoder_embeddings", "dec_start", "dec_end"], ["dec_channel"]),
        helper.make_node("Reshape", ["dec_channel", "dec_frames"], ["dec_energy"]),
        helper.make_node("Mul", ["dec_energy", "encoder_mask"], ["dec_weighted"]),
        helper.make_node("ReduceSum", ["dec_weighted"], ["dec_sum"], keepdims=0),
        helper.make_node("Greater", ["dec_sum", "dec_threshold"], ["dec_speech"]),
        helper.make_node("Where", ["dec_speech", "dec_table", "dec_ends"], ["dec_choice"]),
        helper.make_node("OneHot", ["dec_choice", "dec_depth", "dec_values"], ["dec_hot"]),
        helper.make_node("Cast", ["input_ids"], ["dec_ids"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["dec_ids", "decoder_mask"], ["dec_inputs"]),
        helper.make_node("ReduceSum", ["dec_inputs"], ["dec_inputs_sum"], keepdims=0),
        helper.make_node("Mul", ["dec_inputs_sum", "dec_zero"], ["dec_unused"]),
        helper.make_node("Add", ["dec_hot", "dec_unused"], ["dec_rows"]),
        helper.make_node("Reshape", ["dec_rows", "dec_shape"], ["decoder"]),
    ]
    initializers = [const("dec_start", [0, 0, 0], np.int64),
                    const("dec_end", [1, ENCODED, 1], np.int64),
                    const("dec_frames", [1, ENCODED], np.int64),
                    const("dec_threshold", [0.01], np.float32),
                    const("dec_table", table, np.int64),
                    const("dec_ends", [3] * POSITIONS, np.int64),
                    const("dec_depth", [CHANNELS], np.int64),
                    const("dec_values", [0.0, 1.0], np.float32),
                    const("dec_zero", [0.0], np.float32),
                    const("dec_shape", [1, POSITIONS, CHANNELS], np.int64)]
    return helper.make_graph(
        nodes, "decoder",
        [tensor("input_ids", TensorProto.INT32, [1, POSITIONS]),
         tensor("decoder_mask", TensorProto.FLOAT, [1, POSITIONS]),
         tensor("encoder_embeddings", TensorProto.FLOAT, [1, ENCODED, CHANNELS]),
         tensor("encoder_mask", TensorProto.FLOAT, [1, ENCODED])],
        [tensor("decoder", TensorProto.FLOAT, [1, POSITIONS, CHANNELS])], initializer=initializers)


def projection_graph():
    nodes = [helper.make_node("Slice", ["hidden", "prj_start", "prj_end", "prj_axis"], ["prj_used"]),
             helper.make_node("Cast", ["prj_used"], ["logits"], to=TensorProto.FLOAT16)]
    initializers = [const("prj_start", [0], np.int64), const("prj_end", [VOCAB], np.int64),
                    const("prj_axis", [1], np.int64)]
    return helper.make_graph(nodes, "projection", [tensor("hidden", TensorProto.FLOAT, [1, CHANNELS])],
                             [tensor("logits", TensorProto.FLOAT16, [1, VOCAB])],
                             initializer=initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "Preprocessor", preprocessor_graph())
    save(folder, "Projection", projection_graph())
    for suffix in ("", "Int8"):
        save(folder, "Encoder" + suffix, encoder_graph())
        save(folder, "Decoder" + suffix, decoder_graph())
    save(folder, "EncoderInt4", encoder_graph(), package=True)
    save(folder, "DecoderInt4", decoder_graph(), package=True)
    vocabulary = {"3": "<|endoftext|>", "20": "\u2581hello", "21": "\u2581world", "22": "<|en|>"}
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
