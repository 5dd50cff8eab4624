#!/usr/bin/env python3
"""A tiny NeuTTS-2E repository with the engine's exact file names, feature names, shapes and
element types.

    make_neutts_test_models.py OUTPUT_FOLDER

Writes OUTPUT_FOLDER/neutts-2e (caches, logits and audio in float32) and
OUTPUT_FOLDER/neutts-2e-half (the same in float16), each with the prefill, the stateful decode
and the codec, "tokenizer.json" and the four speaker references in "samples". The caches have
the real geometry (28 layers of 4 x 2048 x 128 values); the vocabulary is small.

The language model is scripted: at context position p it favours speech code
(7 p + k + v) mod 64, where k = 100 x the first key of layer 27 and v = -100 x the first value
of layer 0 as the prefill wrote them (28 and 1), so codes only come out right when every layer
block lands in its own state tensor. The end token always has the largest logit; the engine keeps
it out for the first 50 tokens. The codec holds (code + 1) / 64 for the 480 samples of each code.
"""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

FLOAT = TensorProto.FLOAT
HALF = TensorProto.FLOAT16
INT32 = TensorProto.INT32

LAYERS = 28
CACHE_SHAPE = [1, 4, 2048, 128]
PREFILL = 768
HOP = 480
CODES = 64
SPEECH_BASE = 320
VOCAB = SPEECH_BASE + CODES
SPECIAL = {
    "<|TEXT_PROMPT_START|>": 300,
    "<|TEXT_PROMPT_END|>": 301,
    "<|SPEECH_GENERATION_START|>": 302,
    "<|SPEECH_GENERATION_END|>": 303,
    "<|ANGRY|>": 304,
    "<|DISGUSTED|>": 305,
    "<|FEARFUL|>": 306,
    "<|HAPPY|>": 307,
    "<|SAD|>": 308,
    "<|SURPRISED|>": 309,
    "<|speech_0|>": SPEECH_BASE,
}
END_TOKEN = SPECIAL["<|SPEECH_GENERATION_END|>"]
SPEAKERS = {
    "emily": {"codes": [5, 9, 2], "text": "Hello there."},
    "paul": {"codes": [1, 2, 3, 4], "text": "The weather is fine."},
    "sophie": {"codes": [63], "text": "Yes."},
    "steven": {"codes": [], "text": "Well, well."},
}


def save_with_states(folder, name, graph, states):
    path = save(folder, name, graph)
    manifest_path = os.path.join(path, "coremldata.bin")
    with open(manifest_path) as source:
        manifest = json.load(source)
    manifest["states"] = [{"name": state, "input": state + "_in", "output": state + "_out"}
                          for state in states]
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=2)


def base_logits():
    values = np.full(VOCAB, -8.0, np.float32)
    values[SPEECH_BASE:] = 0.0
    values[END_TOKEN] = 30.0
    return values


def scripted_logits(position, offset, output, elem_type, rank):
    """Nodes giving `output` = base + 4 at the speech code (7 position + offset) mod 64, with
    `position` and `offset` float tensors of one value."""
    shape = [1, VOCAB] if rank == 2 else [1, 1, VOCAB]
    nodes = [
        helper.make_node("Mul", [position, "s_seven"], ["s_scaled"]),
        helper.make_node("Add", ["s_scaled", offset], ["s_sum"]),
        helper.make_node("Div", ["s_sum", "s_codes"], ["s_ratio"]),
        helper.make_node("Floor", ["s_ratio"], ["s_floor"]),
        helper.make_node("Mul", ["s_floor", "s_codes"], ["s_whole"]),
        helper.make_node("Sub", ["s_sum", "s_whole"], ["s_code"]),
        helper.make_node("Add", ["s_code", "s_base"], ["s_target"]),
        helper.make_node("Equal", ["s_ids", "s_target"], ["s_hit"]),
        helper.make_node("Cast", ["s_hit"], ["s_hot"], to=FLOAT),
        helper.make_node("Mul", ["s_hot", "s_four"], ["s_peak"]),
        helper.make_node("Add", ["s_logits_base", "s_peak"], ["s_flat"]),
        helper.make_node("Reshape", ["s_flat", "s_shape"],
                         [output if elem_type == FLOAT else "s_float"]),
    ]
    if elem_type != FLOAT:
        nodes.append(helper.make_node("Cast", ["s_float"], [output], to=elem_type))
    inits = [const("s_seven", [7.0], np.float32), const("s_codes", [float(CODES)], np.float32),
             const("s_base", [float(SPEECH_BASE)], np.float32),
             const("s_ids", np.arange(VOCAB, dtype=np.float32), np.float32),
             const("s_four", [4.0], np.float32), const("s_logits_base", base_logits(), np.float32),
             const("s_shape", shape, np.int64)]
    return nodes, inits, tensor(output, elem_type, shape)


def prefill_graph(elem_type):
    nodes = [helper.make_node("Cast", ["input_len"], ["p_position"], to=FLOAT),
             helper.make_node("Identity", ["input_ids"], ["p_unused_ids"])]
    logit_nodes, inits, logits = scripted_logits("p_position", "p_offset", "logits_last",
                                                 elem_type, 2)
    nodes += logit_nodes
    inits.append(const("p_offset", [29.0], np.float32))
    layer_values = (np.arange(LAYERS, dtype=np.float32) + 1) / 100
    cache_shape = [LAYERS] + CACHE_SHAPE[1:]
    outputs = [logits]
    # Each cache is its layer column times a row of ones: one matrix product writes the 117 MB
    # quickly, and since the column hangs on an input (times one) the runtime cannot fold the
    # result into a constant when it loads the model.
    nodes += [helper.make_node("Mul", ["p_position", "p_zero"], ["p_nothing"]),
              helper.make_node("Add", ["p_nothing", "p_one"], ["p_unit"]),
              helper.make_node("ConstantOfShape", ["p_row_shape"], ["p_ones"],
                               value=helper.make_tensor("p_fill", FLOAT, [1], [1.0]))]
    inits += [const("p_zero", [0.0], np.float32), const("p_one", [1.0], np.float32),
              const("p_row_shape", [1, 4 * 2048 * 128], np.int64)]
    for name, sign in (("kv_k", 1.0), ("kv_v", -1.0)):
        inits.append(const(name + "_layers", (sign * layer_values).reshape(LAYERS, 1),
                           np.float32))
        nodes += [helper.make_node("Mul", [name + "_layers", "p_unit"], [name + "_column"]),
                  helper.make_node("MatMul", [name + "_column", "p_ones"], [name + "_rows"])]
        expanded = name if elem_type == FLOAT else name + "_float"
        nodes.append(helper.make_node("Reshape", [name + "_rows", "p_cache_shape"], [expanded]))
        if elem_type != FLOAT:
            nodes.append(helper.make_node("Cast", [expanded], [name], to=elem_type))
        outputs.append(tensor(name, elem_type, cache_shape))
    inits.append(const("p_cache_shape", cache_shape, np.int64))
    return helper.make_graph(
        nodes, "prefill",
        [tensor("input_ids", INT32, [1, PREFILL]), tensor("input_len", INT32, [1])],
        outputs, initializer=inits)


def first_value(state, name):
    return [helper.make_node("Slice", [state, "d_zeros", "d_ones"], [name + "_slice"]),
            helper.make_node("Cast", [name + "_slice"], [name + "_float"], to=FLOAT),
            helper.make_node("Reshape", [name + "_float", "d_one"], [name])]


def decode_graph(elem_type):
    nodes = [helper.make_node("Cast", ["cur_len"], ["d_position"], to=FLOAT),
             helper.make_node("Add", ["d_position", "d_one_f"], ["d_next"]),
             helper.make_node("Identity", ["input_ids"], ["d_unused_ids"])]
    nodes += first_value("kv_k_27_in", "d_key")
    nodes += first_value("kv_v_0_in", "d_value")
    nodes += [helper.make_node("Mul", ["d_key", "d_hundred"], ["d_key_scaled"]),
              helper.make_node("Round", ["d_key_scaled"], ["d_k"]),
              helper.make_node("Mul", ["d_value", "d_minus_hundred"], ["d_value_scaled"]),
              helper.make_node("Round", ["d_value_scaled"], ["d_v"]),
              helper.make_node("Add", ["d_k", "d_v"], ["d_offset"])]
    logit_nodes, inits, logits = scripted_logits("d_next", "d_offset", "logits", elem_type, 3)
    nodes += logit_nodes
    inits += [const("d_zeros", [0, 0, 0, 0], np.int64), const("d_ones", [1, 1, 1, 1], np.int64),
              const("d_one", [1], np.int64), const("d_one_f", [1.0], np.float32),
              const("d_hundred", [100.0], np.float32),
              const("d_minus_hundred", [-100.0], np.float32)]
    inputs = [tensor("input_ids", INT32, [1, 1]), tensor("cur_len", INT32, [1])]
    outputs = [logits]
    states = []
    for kind in ("kv_k_", "kv_v_"):
        for layer in range(LAYERS):
            name = kind + str(layer)
            states.append(name)
            inputs.append(tensor(name + "_in", HALF, CACHE_SHAPE))
            outputs.append(tensor(name + "_out", HALF, CACHE_SHAPE))
            nodes.append(helper.make_node("Identity", [name + "_in"], [name + "_out"]))
    return helper.make_graph(nodes, "decode", inputs, outputs, initializer=inits), states


def codec_graph(elem_type):
    nodes = [
        helper.make_node("Cast", ["codes"], ["c_codes"], to=FLOAT),
        helper.make_node("Add", ["c_codes", "c_one"], ["c_shifted"]),
        helper.make_node("Div", ["c_shifted", "c_scale"], ["c_level"]),
        helper.make_node("Unsqueeze", ["c_level", "c_last"], ["c_column"]),
        helper.make_node("Expand", ["c_column", "c_hop"], ["c_held"]),
        helper.make_node("Reshape", ["c_held", "c_flat"],
                         ["audio" if elem_type == FLOAT else "c_audio"]),
    ]
    if elem_type != FLOAT:
        nodes.append(helper.make_node("Cast", ["c_audio"], ["audio"], to=elem_type))
    inits = [const("c_one", [1.0], np.float32), const("c_scale", [float(CODES)], np.float32),
             const("c_last", [2], np.int64), const("c_hop", [1, 1, HOP], np.int64),
             const("c_flat", [1, 1, -1], np.int64)]
    return helper.make_graph(nodes, "codec", [tensor("codes", INT32, [1, "n"])],
                             [tensor("audio", elem_type, [1, 1, "samples"])], initializer=inits)


def byte_to_unicode():
    kept = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    chars = {}
    extra = 0
    for byte in range(256):
        if byte in kept:
            chars[byte] = chr(byte)
        else:
            chars[byte] = chr(256 + extra)
            extra += 1
    return chars


def tokenizer_json():
    byte_chars = byte_to_unicode()
    vocab = {byte_chars[b]: b for b in range(256)}
    merges = [["h", "e"], ["l", "l"], ["he", "ll"], ["\u0120", "w"], ["o", "r"]]
    for index, (left, right) in enumerate(merges):
        vocab[left + right] = 256 + index
    for token, ident in SPECIAL.items():
        vocab[token] = ident
    added = [{"id": ident, "content": token, "special": True} for token, ident in SPECIAL.items()]
    return {
        "version": "1.0",
        "added_tokens": added,
        "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
            {"type": "Split", "pattern": {"Regex": "[^\\s]+| +"}, "behavior": "Isolated"},
            {"type": "ByteLevel", "add_prefix_space": False}]},
        "model": {"type": "BPE", "vocab": vocab, "merges": merges},
    }


def repository(folder, elem_type):
    os.makedirs(os.path.join(folder, "samples"), exist_ok=True)
    save(folder, "LM-Prefill-T768-M2048-fp16", prefill_graph(elem_type))
    graph, states = decode_graph(elem_type)
    save_with_states(folder, "LM-Decode-M2048-fp16-stateful", graph, states)
    save(folder, "NeuCodec-Decoder-fp16", codec_graph(elem_type))
    with open(os.path.join(folder, "tokenizer.json"), "w") as out:
        json.dump(tokenizer_json(), out, ensure_ascii=False)
    for speaker, reference in SPEAKERS.items():
        with open(os.path.join(folder, "samples", speaker + ".json"), "w") as out:
            json.dump(reference, out)


def main():
    folder = sys.argv[1]
    repository(os.path.join(folder, "neutts-2e"), FLOAT)
    repository(os.path.join(folder, "neutts-2e-half"), HALF)


if __name__ == "__main__":
    main()
