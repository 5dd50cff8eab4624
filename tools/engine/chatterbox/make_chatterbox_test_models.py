#!/usr/bin/env python3
"""Tiny Chatterbox model folders with the engines' exact feature names, shapes and types.

    make_chatterbox_test_models.py OUTPUT_FOLDER

Writes OUTPUT_FOLDER/chatterbox-nano and OUTPUT_FOLDER/chatterbox-multilingual, each with the
four compiled models (stateful decode included), the tables and voice safetensors files and
the tokenizer files, laid out as the model sets expect them under a models folder. The models
compute little: the logits follow the fed token's embedding and the cache position, so a seed
steers the codes and a run ends by itself; flow and vocoder pass scaled noise on.
"""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "offline"))
sys.path.insert(0, os.path.dirname(__file__))
from tiny_onnx import const, save, tensor  # noqa: E402
from write_safetensors import Zeros, write  # noqa: E402

FLOAT = TensorProto.FLOAT
HALF = TensorProto.FLOAT16
INT32 = TensorProto.INT32


def save_with_states(folder, name, graph, states):
    path = save(folder, name, graph)
    manifest_path = os.path.join(path, "coremldata.bin")
    with open(manifest_path) as source:
        manifest = json.load(source)
    manifest["states"] = [{"name": state, "input": state + "_in", "output": state + "_out"}
                          for state in states]
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=2)


def logits_nodes(vocab, rows, embeds, cur_len, stop_token, stop_rate, stop_offset):
    """logits [rows, 1, vocab] = 4 sin(0.37 j + e) with e the fed embedding's first value, plus
    a stop logit that grows with the cache position."""
    nodes = [
        helper.make_node("Slice", [embeds, "l_zero", "l_one", "l_two"], ["l_first"]),
        helper.make_node("ReduceSum", ["l_first"], ["l_e"], keepdims=1),
        helper.make_node("Add", ["l_phase", "l_e"], ["l_angle"]),
        helper.make_node("Sin", ["l_angle"], ["l_wave"]),
        helper.make_node("Mul", ["l_wave", "l_four"], ["l_base"]),
    ]
    inits = [const("l_zero", [0], np.int64), const("l_one", [1], np.int64),
             const("l_two", [2], np.int64),
             const("l_phase", (np.arange(vocab) * 0.37).reshape(1, 1, vocab), np.float32),
             const("l_four", [4.0], np.float32)]
    if cur_len is None:
        nodes.append(helper.make_node("Expand", ["l_base", "l_rows"], ["logits"]))
        inits.append(const("l_rows", [rows, 1, vocab], np.int64))
        return nodes, inits
    stop = np.zeros((1, 1, vocab), np.float32)
    stop[0, 0, stop_token] = 1
    nodes += [
        helper.make_node("Cast", [cur_len], ["l_pos"], to=FLOAT),
        helper.make_node("Mul", ["l_pos", "l_rate"], ["l_scaled"]),
        helper.make_node("Sub", ["l_scaled", "l_offset"], ["l_boost"]),
        helper.make_node("Mul", ["l_stop", "l_boost"], ["l_stop_logit"]),
        helper.make_node("Add", ["l_base", "l_stop_logit"], ["l_sum"]),
        helper.make_node("Expand", ["l_sum", "l_rows"], ["logits"]),
    ]
    inits += [const("l_rate", [stop_rate], np.float32), const("l_offset", [stop_offset], np.float32),
              const("l_stop", stop, np.float32), const("l_rows", [rows, 1, vocab], np.int64)]
    return nodes, inits


def prefill_graph(rows, length, hidden, vocab, cache_values, attention_shape):
    nodes, inits = logits_nodes(vocab, rows, "inputs_embeds", None, 0, 0, 0)
    outputs = [tensor("logits", FLOAT, [rows, 1, vocab]),
               tensor("kv_k", FLOAT, [cache_values]), tensor("kv_v", FLOAT, [cache_values])]
    # The caches hang on the input length (times zero), so that the runtime cannot fold them
    # into constants of hundreds of megabytes when it loads the model.
    nodes += [
        helper.make_node("Cast", ["input_len"], ["p_len"], to=FLOAT),
        helper.make_node("Mul", ["p_len", "p_zero"], ["p_nothing"]),
        helper.make_node("Add", ["p_nothing", "p_k_value"], ["p_k"]),
        helper.make_node("Add", ["p_nothing", "p_v_value"], ["p_v"]),
        helper.make_node("Expand", ["p_k", "p_cache_shape"], ["kv_k"]),
        helper.make_node("Expand", ["p_v", "p_cache_shape"], ["kv_v"]),
    ]
    inits += [const("p_cache_shape", [cache_values], np.int64), const("p_zero", [0.0], np.float32),
              const("p_k_value", [0.01], np.float32), const("p_v_value", [-0.01], np.float32)]
    if attention_shape is not None:
        nodes.append(helper.make_node("ConstantOfShape", ["p_attention_shape"], ["align_attn"],
                                      value=helper.make_tensor("p_a", FLOAT, [1], [0.0])))
        inits.append(const("p_attention_shape", attention_shape, np.int64))
        outputs.append(tensor("align_attn", FLOAT, attention_shape))
    return helper.make_graph(
        nodes, "prefill",
        [tensor("inputs_embeds", FLOAT, [rows, length, hidden]), tensor("input_len", INT32, [1])],
        outputs, initializer=inits)


def decode_graph(rows, hidden, vocab, layers, cache_shape, stop_token, stop_rate, stop_offset,
                 attention_shape):
    nodes, inits = logits_nodes(vocab, rows, "inputs_embeds", "cur_len", stop_token, stop_rate,
                                stop_offset)
    inputs = [tensor("inputs_embeds", FLOAT, [rows, 1, hidden]), tensor("cur_len", INT32, [1])]
    outputs = [tensor("logits", FLOAT, [rows, 1, vocab])]
    states = []
    for kind in ("kv_k_", "kv_v_"):
        for layer in range(layers):
            name = kind + str(layer)
            states.append(name)
            inputs.append(tensor(name + "_in", HALF, cache_shape))
            outputs.append(tensor(name + "_out", HALF, cache_shape))
            nodes.append(helper.make_node("Identity", [name + "_in"], [name + "_out"]))
    if attention_shape is not None:
        nodes.append(helper.make_node("ConstantOfShape", ["d_attention_shape"], ["align_attn"],
                                      value=helper.make_tensor("d_a", FLOAT, [1], [0.0])))
        inits.append(const("d_attention_shape", attention_shape, np.int64))
        outputs.append(tensor("align_attn", FLOAT, attention_shape))
    return helper.make_graph(nodes, "decode", inputs, outputs, initializer=inits), states


def flow_graph(slots):
    frames = 2 * slots
    nodes = [helper.make_node("Mul", ["z", "f_scale"], ["mel"])]
    return helper.make_graph(
        nodes, "flow",
        [tensor("tokens", INT32, [1, slots]), tensor("token_len", INT32, [1]),
         tensor("prompt_len", INT32, [1]), tensor("prompt_feat", FLOAT, [1, frames, 80]),
         tensor("embedding", FLOAT, [1, 192]), tensor("z", FLOAT, [1, 80, frames])],
        [tensor("mel", FLOAT, [1, 80, frames])], initializer=[const("f_scale", [0.1], np.float32)])


def vocoder_graph(frames):
    samples = frames * 480
    nodes = [
        helper.make_node("ReduceMean", ["noise"], ["v_mean"], axes=[1], keepdims=0),
        helper.make_node("Mul", ["v_mean", "v_scale"], ["audio"]),
    ]
    return helper.make_graph(
        nodes, "vocoder",
        [tensor("mel", FLOAT, [1, 80, frames]), tensor("phase_vec", FLOAT, [1, 9, 1]),
         tensor("noise", FLOAT, [1, 9, samples])],
        [tensor("audio", FLOAT, [1, samples])], initializer=[const("v_scale", [0.3], np.float32)])


def write_voice(path, hidden, rng):
    write(path, {
        "t3_cond_emb": rng.standard_normal((1, 10, hidden)).astype(np.float32) * 0.1,
        "prompt_token": np.array([[11, 12, 13, 14]], np.int32),
        "prompt_feat": rng.standard_normal((1, 8, 80)).astype(np.float32),
        "embedding": rng.standard_normal((1, 192)).astype(np.float32),
    })


def speech_table(rows, hidden):
    table = np.zeros((rows, hidden), np.float32)
    table[:, 0] = np.arange(rows) * 0.013
    return table


def nano(folder):
    repo = os.path.join(folder, "chatterbox-nano")
    os.makedirs(os.path.join(repo, "tables"), exist_ok=True)
    os.makedirs(os.path.join(repo, "tokenizer"), exist_ok=True)
    save(repo, "T3Nano-Prefill-T512-M1536-fp16",
         prefill_graph(1, 512, 768, 6563, 12 * 1179648, None))
    graph, states = decode_graph(1, 768, 6563, 12, [1, 12, 1536, 64], 6562, 0.25, 30.0, None)
    save_with_states(repo, "T3Nano-Decode-M1536-fp16-stateful", graph, states)
    save(repo, "FlowMean-N500-fp16", flow_graph(500))
    save(repo, "HiFT-T1000-fp16", vocoder_graph(1000))
    write(os.path.join(repo, "tables", "tables.safetensors"),
          {"text_emb": Zeros(50276, 768), "speech_emb": speech_table(6563, 768)})
    write_voice(os.path.join(repo, "tables", "voice-default.safetensors"), 768,
                np.random.default_rng(1))
    byte_chars = byte_to_unicode()
    vocab = {byte_chars[b]: b for b in range(256)}
    merges = ["\u0120 t", "h e", "\u0120t he", "i n", "\u0120 a", "# #"]
    for index, merge in enumerate(merges):
        vocab[merge.replace(" ", "")] = 256 + index
    with open(os.path.join(repo, "tokenizer", "vocab.json"), "w") as out:
        json.dump(vocab, out, ensure_ascii=False)
    with open(os.path.join(repo, "tokenizer", "merges.txt"), "w") as out:
        out.write("#version: 0.2\n" + "\n".join(merges) + "\n")
    with open(os.path.join(repo, "tokenizer", "added_tokens.json"), "w") as out:
        json.dump({"<|endoftext|>": 50256}, out)


def multilingual(folder):
    repo = os.path.join(folder, "chatterbox-multilingual")
    os.makedirs(os.path.join(repo, "tables"), exist_ok=True)
    os.makedirs(os.path.join(repo, "tokenizer"), exist_ok=True)
    save(repo, "T3-Prefill-T256-M1024-fp16",
         prefill_graph(2, 256, 1024, 8194, 30 * 2097152, [3, 2, 1024]))
    graph, states = decode_graph(2, 1024, 8194, 30, [2, 16, 1024, 64], 8000, 2.0, 100.0,
                                 [3, 1024])
    save_with_states(repo, "T3-Decode-M1024-fp16-stateful", graph, states)
    save(repo, "Flow-N500-fp16", flow_graph(500))
    save(repo, "HiFT-T1000-fp16", vocoder_graph(1000))
    rng = np.random.default_rng(2)
    write(os.path.join(repo, "tables", "tables.safetensors"), {
        "text_emb": rng.standard_normal((2454, 1024)).astype(np.float32) * 0.01,
        "speech_emb": speech_table(8194, 1024),
        "text_pos_emb": Zeros(256, 1024),
        "speech_pos_emb": Zeros(1024, 1024),
    })
    write_voice(os.path.join(repo, "tables", "voice-default.safetensors"), 1024, rng)
    letters = "abcdefghijklmnopqrstuvwxyz.,!?'"
    vocab = {"[UNK]": 1, "[SPACE]": 2}
    added = [{"id": 2, "content": "[SPACE]"}, {"id": 1, "content": "[UNK]"}]
    for index, code in enumerate(["ar", "da", "de", "el", "en", "es", "fi", "fr", "hi", "it",
                                  "ms", "nl", "no", "pl", "pt", "sv", "sw", "tr"]):
        vocab["[" + code + "]"] = 3 + index
        added.append({"id": 3 + index, "content": "[" + code + "]"})
    for index, letter in enumerate(letters):
        vocab[letter] = 30 + index
    merges = ["t h", "th e", "i n", "a n"]
    for index, merge in enumerate(merges):
        vocab[merge.replace(" ", "")] = 70 + index
    with open(os.path.join(repo, "tokenizer", "grapheme_mtl_merged_expanded_v1.json"), "w") as out:
        json.dump({"added_tokens": added, "model": {"vocab": vocab, "merges": merges}}, out)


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


def main():
    folder = sys.argv[1]
    which = sys.argv[2:] or ["nano", "multilingual"]
    if "nano" in which:
        nano(folder)
    if "multilingual" in which:
        multilingual(folder)


if __name__ == "__main__":
    main()
