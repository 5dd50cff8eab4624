#!/usr/bin/python3
"""Makes tiny grapheme-to-phoneme model pairs for the synthesis front end's tests.

Usage: make_g2p_test_models.py OUTPUT_ROOT

OUTPUT_ROOT/float32 and OUTPUT_ROOT/float16 each stand for a synthesis cache folder: they hold
Models/kokoro with g2p_vocab.json, G2PEncoder.mlmodelc, G2PDecoder.mlmodelc,
MultilingualG2PEncoder.mlmodelc and MultilingualG2PDecoder.mlmodelc (model.onnx and
coremldata.bin inside). The two folders differ only in the type of the decoders' logits.

The models have the real feature names, int32 inputs and dynamic shapes, and copy their input:

  G2PEncoder               encoder_hidden_states[0, i] = input_ids[0, i]
  G2PDecoder               logits[0, p, :] = one-hot of encoder_hidden_states[0, p + 1], so the
                           greedy decode reads the word's grapheme ids back and stops on the end
                           token that closes the encoder input
  MultilingualG2PEncoder   last_hidden_state[0, i] = input_ids[0, i]
  MultilingualG2PDecoder   logits[0, p, :] = one-hot of last_hidden_state[0, p], then the end
                           token 1 once p is past the input: the bytes of the tagged word come back

g2p_vocab.json maps a-z to 4-29, "'" to 30 and "é" to 31, and each id to a phoneme symbol (the
letter itself, "ʔ" for the apostrophe and "e" for é), so a word of known letters round-trips.

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
ENGLISH_VOCABULARY = 40
MULTILINGUAL_VOCABULARY = 262


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-g2p-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny " + name,
                                "license": "MIT", "version": "1.0"}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def copying_encoder(output):
    nodes = [helper.make_node("Cast", ["input_ids"], [output], to=TensorProto.FLOAT)]
    inputs = [tensor("input_ids", TensorProto.INT32, [1, "L"])]
    if output == "last_hidden_state":
        # The mask takes part, so a model that ignored it could not pass for this one.
        nodes = [helper.make_node("Mul", ["input_ids", "attention_mask"], ["masked"]),
                 helper.make_node("Cast", ["masked"], [output], to=TensorProto.FLOAT)]
        inputs.append(tensor("attention_mask", TensorProto.INT32, [1, "L"]))
    return helper.make_graph(nodes, "encoder", inputs,
                             [tensor(output, TensorProto.FLOAT, [1, "L"])])


def one_hot_logits(target, vocabulary, logits_type):
    """Nodes turning target [1, n] (float) into logits [1, n, vocabulary]."""
    return [
        helper.make_node("Unsqueeze", [target, "last_axis"], ["target_column"]),
        helper.make_node("Equal", ["target_column", "vocabulary_ids"], ["hits"]),
        helper.make_node("Cast", ["hits"], ["logits"], to=logits_type),
    ], [const("last_axis", [2], np.int64),
        const("vocabulary_ids", np.arange(vocabulary).reshape(1, 1, vocabulary), np.float32)]


def english_decoder(logits_type):
    # position_ids hold p + 2 for decoder position p; the encoder input's p + 1 is the target.
    nodes = [
        helper.make_node("Shape", ["encoder_hidden_states"], ["encoder_shape"]),
        helper.make_node("Gather", ["encoder_shape", "one"], ["encoder_length"], axis=0),
        helper.make_node("Sub", ["encoder_length", "one"], ["last_encoder_index"]),
        helper.make_node("Cast", ["position_ids"], ["positions"], to=TensorProto.INT64),
        helper.make_node("Sub", ["positions", "one"], ["wanted"]),
        helper.make_node("Min", ["wanted", "last_encoder_index"], ["clipped"]),
        helper.make_node("Squeeze", ["clipped", "zero_axis"], ["gather_indices"]),
        helper.make_node("Gather", ["encoder_hidden_states", "gather_indices"], ["picked"], axis=1),
        # The decoder reads every input: the causal mask adds nothing where it is 0 (j <= i).
        helper.make_node("ReduceMin", ["causal_mask"], ["mask_floor"], axes=[1], keepdims=0),
        helper.make_node("Mul", ["mask_floor", "zero_float"], ["mask_zero"]),
        helper.make_node("Cast", ["decoder_input_ids"], ["tokens_float"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["tokens_float", "zero_float"], ["tokens_zero"]),
        helper.make_node("Add", ["picked", "mask_zero"], ["picked_masked"]),
        helper.make_node("Add", ["picked_masked", "tokens_zero"], ["target"]),
    ]
    logits_nodes, logits_constants = one_hot_logits("target", ENGLISH_VOCABULARY, logits_type)
    return helper.make_graph(
        nodes + logits_nodes, "decoder",
        [tensor("decoder_input_ids", TensorProto.INT32, [1, "n"]),
         tensor("encoder_hidden_states", TensorProto.FLOAT, [1, "L"]),
         tensor("position_ids", TensorProto.INT32, [1, "n"]),
         tensor("causal_mask", TensorProto.FLOAT, [1, "n", "n"])],
        [tensor("logits", logits_type, [1, "n", ENGLISH_VOCABULARY])],
        [const("one", [1], np.int64), const("zero_axis", [0], np.int64),
         const("zero_float", 0.0, np.float32)] + logits_constants)


def multilingual_decoder(logits_type):
    nodes = [
        helper.make_node("Shape", ["decoder_input_ids"], ["decoder_shape"]),
        helper.make_node("Gather", ["decoder_shape", "one"], ["decoder_length"], axis=0),
        helper.make_node("Squeeze", ["decoder_length", "zero_axis"], ["decoder_count"]),
        helper.make_node("Range", ["zero", "decoder_count", "one_scalar"], ["positions"]),
        helper.make_node("Shape", ["encoder_hidden_states"], ["encoder_shape"]),
        helper.make_node("Gather", ["encoder_shape", "one"], ["encoder_length"], axis=0),
        helper.make_node("Sub", ["encoder_length", "one"], ["last_encoder_index"]),
        helper.make_node("Min", ["positions", "last_encoder_index"], ["clipped"]),
        helper.make_node("Gather", ["encoder_hidden_states", "clipped"], ["picked"], axis=1),
        helper.make_node("Less", ["positions", "encoder_length"], ["inside"]),
        helper.make_node("Unsqueeze", ["inside", "zero_axis"], ["inside_row"]),
        helper.make_node("Cast", ["encoder_attention_mask"], ["mask_float"], to=TensorProto.FLOAT),
        helper.make_node("ReduceMin", ["mask_float"], ["mask_floor"], keepdims=0),
        helper.make_node("Mul", ["picked", "mask_floor"], ["picked_masked"]),
        helper.make_node("Where", ["inside_row", "picked_masked", "end_token"], ["target"]),
    ]
    logits_nodes, logits_constants = one_hot_logits("target", MULTILINGUAL_VOCABULARY, logits_type)
    return helper.make_graph(
        nodes + logits_nodes, "decoder",
        [tensor("decoder_input_ids", TensorProto.INT32, [1, "m"]),
         tensor("encoder_hidden_states", TensorProto.FLOAT, [1, "L"]),
         tensor("encoder_attention_mask", TensorProto.INT32, [1, "L"])],
        [tensor("logits", logits_type, [1, "m", MULTILINGUAL_VOCABULARY])],
        [const("one", [1], np.int64), const("zero_axis", [0], np.int64),
         const("zero", 0, np.int64), const("one_scalar", 1, np.int64),
         const("end_token", 1.0, np.float32)] + logits_constants)


def english_vocabulary():
    graphemes = {chr(ord("a") + i): 4 + i for i in range(26)}
    graphemes["'"] = 30
    graphemes["é"] = 31
    graphemes["ab"] = 32  # two characters: not a grapheme
    phonemes = {str(4 + i): chr(ord("a") + i) for i in range(26)}
    phonemes["30"] = "ʔ"
    phonemes["31"] = "e"
    phonemes["x7"] = "ignored"  # not a decimal key
    return {"grapheme_to_id": graphemes, "id_to_phoneme": phonemes,
            "bos_token_id": 1, "eos_token_id": 2, "unk_token_id": 3}


def main():
    root = sys.argv[1]
    for name, logits_type in (("float32", TensorProto.FLOAT), ("float16", TensorProto.FLOAT16)):
        folder = os.path.join(root, name, "Models", "kokoro")
        os.makedirs(folder, exist_ok=True)
        save(folder, "G2PEncoder", copying_encoder("encoder_hidden_states"))
        save(folder, "G2PDecoder", english_decoder(logits_type))
        save(folder, "MultilingualG2PEncoder", copying_encoder("last_hidden_state"))
        save(folder, "MultilingualG2PDecoder", multilingual_decoder(logits_type))
        with open(os.path.join(folder, "g2p_vocab.json"), "w", encoding="utf-8") as out:
            json.dump(english_vocabulary(), out, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
