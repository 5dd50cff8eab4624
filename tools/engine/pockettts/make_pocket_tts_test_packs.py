#!/usr/bin/env python3
"""Tiny PocketTTS language packs with the engine's exact file names, feature names and shapes.

    make_pocket_tts_test_packs.py OUTPUT_FOLDER

OUTPUT_FOLDER/CorvaneLabs/pocket-tts-coreml mirrors the hub repository: the shared Mimi encoder
"mimi_encoderv2.mlmodelc" and "encoder_recover_pinv.bin" at its root, and the packs
"v2.1/english" (6 layers) and "v2.1/german_24l" (24 layers). Each pack holds the gpu models
(both precisions' flow-LM steps), "constants_bin" (BOS embedding, text-embedding table,
a SentencePiece tokenizer trained by sentencepiece's own spm_train, "bos_before_voice.bin",
"speaker_proj_weight.bin" and the voice "alba.safetensors") and its own Mimi encoder
"mimi_encoderv3.mlmodelc" (half-precision output). English adds the ane models (split caches,
fixed names) and "pocket_state.mlmodelc", one folder with the functions "prefill" and
"generate" sharing the half-precision states "k_cache<i>" and "v_cache<i>".

What the models compute is small and predictable:
  conditioner   positions advance by "valid_len"; the caches pass through
  flow-LM step  a NaN "sequence" (or the BOS latent fed to split-cache models) starts a chunk
                from bos_emb; value 31 of the sequence counts the steps of a chunk and value 30
                steers (the flow decoder passes both on untouched): the EOS logit is
                10 (count - bos_emb[30]) - 4.5, so it rises above -4 at step floor(bos_emb[30])
                + 1: a test steers the end of speech by rewriting bos_emb.bin
  flow decoder  latent = transformer_out[0:30] + 0.1 latent_init, then values 30 and 31
  Mimi decoder  1920 samples of a tone scaled by the latent's mean, plus a frame counter; every
                state output is renamed ("var_40", "var_41", "out_7", "out_12")
  Mimi encoder  each 1920-sample frame's mean times a ramp of 1024 values, 125 frames
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

FLOAT = TensorProto.FLOAT
HALF = TensorProto.FLOAT16
REPO = os.path.join("CorvaneLabs", "pocket-tts-coreml")
CAPACITY, HEADS, HEAD_DIM, WIDTH, LATENT = 512, 16, 64, 1024, 32
COMBINED = [2, 1, CAPACITY, HEADS, HEAD_DIM]
PLANE = [1, CAPACITY, HEADS, HEAD_DIM]
VOICE_POSITIONS = 4
EOS_STEERING = 3.0


def write_manifest(path, update):
    manifest_path = os.path.join(path, "coremldata.bin")
    with open(manifest_path) as source:
        manifest = json.load(source)
    manifest.update(update)
    with open(manifest_path, "w") as out:
        json.dump(manifest, out, indent=2)


def cache_ports(layers, split):
    """Cache inputs and the nodes that pass them on, with the names the engine discovers or
    fixes: combined caches come out as "new_cache_<2i+1>_out" and "new_position_<i>", split ones
    as "new_k_cache<i>", "new_v_cache<i>" and "new_position<i>"."""
    inputs, outputs, nodes = [], [], []
    for i in range(layers):
        if split:
            for plane in ("k", "v"):
                inputs.append(tensor(f"{plane}_cache{i}", FLOAT, PLANE))
                outputs.append(tensor(f"new_{plane}_cache{i}", FLOAT, PLANE))
                nodes.append(helper.make_node("Identity", [f"{plane}_cache{i}"],
                                              [f"new_{plane}_cache{i}"]))
        else:
            inputs.append(tensor(f"cache{i}", FLOAT, COMBINED))
            outputs.append(tensor(f"new_cache_{2 * i + 1}_out", FLOAT, COMBINED))
            nodes.append(helper.make_node("Identity", [f"cache{i}"], [f"new_cache_{2 * i + 1}_out"]))
        inputs.append(tensor(f"position{i}", FLOAT, [1]))
    return inputs, outputs, nodes


def position_name(i, split):
    return f"new_position{i}" if split else f"new_position_{i}"


def conditioner(folder, name, layers, split):
    inputs, outputs, nodes = cache_ports(layers, split)
    inputs = [tensor("conditioning", FLOAT, [1, "T", WIDTH]), tensor("valid_len", FLOAT, [1])] + inputs
    for i in range(layers):
        nodes.append(helper.make_node("Add", [f"position{i}", "valid_len"], [position_name(i, split)]))
        outputs.append(tensor(position_name(i, split), FLOAT, [1]))
    graph = helper.make_graph(nodes, name, inputs, outputs)
    path = save(folder, name, graph)
    write_manifest(path, {"inputs": [{"name": "conditioning", "shape": [1, 256, WIDTH],
                                      "enumeratedShapes": [[1, 1, WIDTH], [1, 256, WIDTH]]}]})


def counting_step_nodes(sequence, bos, prefix):
    """seq = sequence with NaN replaced by bos; value 30 of seq steers, value 31 counts: next =
    seq[31] + 1 and the EOS logit is 10 (next - seq[30]) - 4.5. Gives prefix + "head" (values 0
    to 29), prefix + "steer", prefix + "next" and "is_eos"."""
    nodes = [
        helper.make_node("IsNaN", [sequence], [prefix + "nan"]),
        helper.make_node("Where", [prefix + "nan", bos, sequence], [prefix + "seq"]),
        helper.make_node("Slice", [prefix + "seq", prefix + "i31", prefix + "i32", prefix + "axis"],
                         [prefix + "count"]),
        helper.make_node("Add", [prefix + "count", prefix + "one"], [prefix + "next"]),
        helper.make_node("Slice", [prefix + "seq", prefix + "i30", prefix + "i31", prefix + "axis"],
                         [prefix + "steer"]),
        helper.make_node("Sub", [prefix + "next", prefix + "steer"], [prefix + "ahead"]),
        helper.make_node("Mul", [prefix + "ahead", prefix + "ten"], [prefix + "scaled"]),
        helper.make_node("Sub", [prefix + "scaled", prefix + "offset"], ["is_eos"]),
        helper.make_node("Slice", [prefix + "seq", prefix + "i0", prefix + "i30", prefix + "axis"],
                         [prefix + "head"]),
    ]
    inits = [const(prefix + "i0", [0], np.int64), const(prefix + "i30", [30], np.int64),
             const(prefix + "i31", [31], np.int64), const(prefix + "i32", [32], np.int64),
             const(prefix + "axis", [2], np.int64), const(prefix + "one", [1.0], np.float32),
             const(prefix + "ten", [10.0], np.float32), const(prefix + "offset", [4.5], np.float32)]
    return nodes, inits


def flow_step(folder, name, layers, split):
    inputs, outputs, nodes = cache_ports(layers, split)
    head = [tensor("sequence", FLOAT, [1, 1, LATENT])]
    inits = []
    if split:
        # Split-cache models are fed the BOS latent itself on a chunk's first step, never NaN.
        inits.append(const("bos3", np.zeros((1, 1, LATENT)), np.float32))
    else:
        head.append(tensor("bos_emb", FLOAT, [LATENT]))
        inits.append(const("bos_shape", [1, 1, LATENT], np.int64))
        nodes.append(helper.make_node("Reshape", ["bos_emb", "bos_shape"], ["bos3"]))
    step_nodes, step_inits = counting_step_nodes("sequence", "bos3", "s_")
    nodes += step_nodes
    inits += step_inits + [const("s_tail", np.zeros((1, 1, WIDTH - LATENT)), np.float32)]
    nodes.append(helper.make_node("Concat", ["s_head", "s_steer", "s_next", "s_tail"],
                                  ["transformer_out"], axis=2))
    for i in range(layers):
        nodes.append(helper.make_node("Add", [f"position{i}", "s_one"], [position_name(i, split)]))
        outputs.append(tensor(position_name(i, split), FLOAT, [1]))
    outputs = [tensor("transformer_out", FLOAT, [1, 1, WIDTH]),
               tensor("is_eos", FLOAT, [1, 1, 1])] + outputs
    save(folder, name, helper.make_graph(nodes, name, head + inputs, outputs, initializer=inits))


def flow_decoder(folder):
    nodes = [
        helper.make_node("Slice", ["transformer_out", "i0", "i30", "axis"], ["head"]),
        helper.make_node("Slice", ["transformer_out", "i30", "i32", "axis"], ["count"]),
        helper.make_node("Slice", ["latent_init", "i0", "i30", "axis"], ["noise"]),
        helper.make_node("Mul", ["noise", "tenth"], ["scaled"]),
        helper.make_node("Add", ["head", "scaled"], ["moved"]),
        helper.make_node("Concat", ["moved", "count"], ["latent_final"], axis=1),
    ]
    inits = [const("i0", [0], np.int64), const("i30", [30], np.int64), const("i32", [32], np.int64),
             const("axis", [1], np.int64), const("tenth", [0.1], np.float32)]
    graph = helper.make_graph(nodes, "flow_decoder_fused",
                              [tensor("transformer_out", FLOAT, [1, WIDTH]),
                               tensor("latent_init", FLOAT, [1, LATENT])],
                              [tensor("latent_final", FLOAT, [1, LATENT])], initializer=inits)
    save(folder, "flow_decoder_fused", graph)


MIMI_STATES = [("conv0_prev", [1, 4, 2], "var_40", 1.0), ("attn0_offset", [1], "var_41", 1.0),
               ("res0_conv0_prev", [1, 3, 2], "out_7", 1.0),
               ("res0_conv1_prev", [1, 3, 2], "out_12", 2.0)]


def mimi_decoder(folder):
    nodes = [
        helper.make_node("ReduceMean", ["latent"], ["level"], axes=[1], keepdims=1),
        helper.make_node("Mul", ["level", "fifth"], ["loudness"]),
        helper.make_node("Mul", ["attn0_offset", "hundredth"], ["drift"]),
        helper.make_node("Add", ["loudness", "drift"], ["gain"]),
        helper.make_node("Reshape", ["gain", "gain_shape"], ["gain3"]),
        helper.make_node("Mul", ["tone", "gain3"], ["audio_out"]),
    ]
    inits = [const("fifth", [0.2], np.float32), const("hundredth", [0.01], np.float32),
             const("gain_shape", [1, 1, 1], np.int64),
             const("tone", np.sin(np.arange(1920) * 0.05).reshape(1, 1, 1920), np.float32)]
    inputs = [tensor("latent", FLOAT, [1, LATENT])]
    outputs = [tensor("audio_out", FLOAT, [1, 1, 1920])]
    for name, shape, output, step in MIMI_STATES:
        inputs.append(tensor(name, FLOAT, shape))
        inits.append(const(name + "_step", [step], np.float32))
        nodes.append(helper.make_node("Add", [name, name + "_step"], [output]))
        outputs.append(tensor(output, FLOAT, shape))
    save(folder, "mimi_decoder",
         helper.make_graph(nodes, "mimi_decoder", inputs, outputs, initializer=inits))


def mimi_encoder(folder, name, half):
    nodes = [
        helper.make_node("Reshape", ["audio", "frames_shape"], ["frames"]),
        helper.make_node("ReduceMean", ["frames"], ["means"], axes=[2], keepdims=1),
        helper.make_node("Add", ["means", "floor"], ["lifted"]),
        helper.make_node("Mul", ["lifted", "ramp"], ["rows"]),
    ]
    nodes.append(helper.make_node("Cast", ["rows"], ["conditioning"], to=HALF) if half
                 else helper.make_node("Identity", ["rows"], ["conditioning"]))
    inits = [const("frames_shape", [1, 125, 1920], np.int64), const("floor", [0.5], np.float32),
             const("ramp", (np.arange(WIDTH) / WIDTH).reshape(1, 1, WIDTH), np.float32)]
    graph = helper.make_graph(nodes, name, [tensor("audio", FLOAT, [1, 1, 240000])],
                              [tensor("conditioning", HALF if half else FLOAT, [1, 125, WIDTH])],
                              initializer=inits)
    save(folder, name, graph)


def pocket_state(folder, layers, bos):
    """One folder, two functions over the shared half-precision caches."""
    states, state_inputs, state_outputs, passes = [], [], [], []
    for i in range(layers):
        for plane in ("k", "v"):
            state = f"{plane}_cache{i}"
            states.append({"name": state, "input": state, "output": state + "_out"})
            state_inputs.append(tensor(state, HALF, PLANE))
            state_outputs.append(tensor(state + "_out", HALF, PLANE))
            passes.append(helper.make_node("Identity", [state], [state + "_out"]))
    path = os.path.join(folder, "pocket_state.mlmodelc")
    prefill = helper.make_graph(
        passes + [helper.make_node("Add", ["position", "valid_len"], ["new_position"])], "prefill",
        [tensor("conditioning", FLOAT, [1, 256, WIDTH]), tensor("valid_len", FLOAT, [1]),
         tensor("position", FLOAT, [1])] + state_inputs,
        [tensor("new_position", FLOAT, [1])] + state_outputs)
    save(folder, "pocket_state", prefill)
    os.rename(os.path.join(path, "model.onnx"), os.path.join(path, "prefill.onnx"))
    step_nodes, inits = counting_step_nodes("sequence", "bos3", "g_")
    inits.append(const("bos3", np.array(bos).reshape(1, 1, LATENT), np.float32))
    generate_nodes = step_nodes + [
        helper.make_node("Slice", ["latent_init", "g_i0", "g_i30", "g_axis1"], ["g_noise"]),
        helper.make_node("Mul", ["g_noise", "g_tenth"], ["g_jitter"]),
        helper.make_node("Reshape", ["g_head", "g_row"], ["g_head2"]),
        helper.make_node("Add", ["g_head2", "g_jitter"], ["g_moved"]),
        helper.make_node("Reshape", ["g_steer", "g_cell"], ["g_steer2"]),
        helper.make_node("Reshape", ["g_next", "g_cell"], ["g_next2"]),
        helper.make_node("Concat", ["g_moved", "g_steer2", "g_next2"], ["latent_final"], axis=1),
    ]
    inits += [const("g_axis1", [1], np.int64), const("g_tenth", [0.1], np.float32),
              const("g_row", [1, 30], np.int64), const("g_cell", [1, 1], np.int64)]
    generate = helper.make_graph(
        passes + generate_nodes, "generate",
        [tensor("sequence", FLOAT, [1, 1, LATENT]), tensor("latent_init", FLOAT, [1, LATENT]),
         tensor("position", FLOAT, [1])] + state_inputs,
        [tensor("latent_final", FLOAT, [1, LATENT]), tensor("is_eos", FLOAT, [1, 1, 1])]
        + state_outputs, initializer=inits)
    save(folder, "pocket_state", generate)
    write_manifest(path, {"defaultFunctionName": "generate",
                          "functions": {"generate": {"states": states},
                                        "prefill": {"file": "prefill.onnx", "states": states}}})


def write_voice(path, layers, rng):
    """A built-in voice as numpy writes it: each layer's cache [2, 1, S, 16, 64] (F32) and
    offset [1] (I64), with a metadata entry the reader skips."""
    header, blobs, offset = {"__metadata__": {"format": "pt"}}, [], 0
    for i in range(layers):
        for key, array in ((f"transformer.layers.{i}.self_attn/cache",
                            rng.standard_normal((2, 1, VOICE_POSITIONS, HEADS, HEAD_DIM))
                            .astype("<f4")),
                           (f"transformer.layers.{i}.self_attn/offset",
                            np.array([VOICE_POSITIONS], dtype="<i8"))):
            blob = array.tobytes()
            header[key] = {"dtype": "F32" if array.dtype.kind == "f" else "I64",
                           "shape": list(array.shape), "data_offsets": [offset, offset + len(blob)]}
            blobs.append(blob)
            offset += len(blob)
    text = json.dumps(header).encode("utf-8")
    with open(path, "wb") as out:
        out.write(struct.pack("<Q", len(text)) + text + b"".join(blobs))


def train_tokenizer(work):
    corpus = os.path.join(work, "corpus.txt")
    words = ("hello world the quick brown fox jumps over a lazy dog speech synthesis sounds "
             "clear guten tag die schnelle braune katze spricht heute morgen sehr deutlich").split()
    rng = np.random.default_rng(7)
    with open(corpus, "w", encoding="utf-8") as out:
        for _ in range(400):
            out.write(" ".join(rng.choice(words, size=8)) + ".\n")
    prefix = os.path.join(work, "tokenizer")
    subprocess.run(["spm_train", f"--input={corpus}", f"--model_prefix={prefix}",
                    "--model_type=unigram", "--vocab_size=320", "--byte_fallback=true",
                    "--hard_vocab_limit=false", "--character_coverage=1.0", "--num_threads=1", "--minloglevel=2"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return prefix + ".model"


def make_pack(repo, language, layers, tokenizer, with_ane):
    folder = os.path.join(repo, "v2.1", language)
    constants = os.path.join(folder, "constants_bin")
    os.makedirs(constants)
    rng = np.random.default_rng(layers)
    bos = rng.standard_normal(LATENT).astype("<f4") * 0.1
    bos[30], bos[31] = EOS_STEERING, 0.0
    bos.tofile(os.path.join(constants, "bos_emb.bin"))
    (rng.standard_normal((320, WIDTH)).astype("<f4") * 0.1).tofile(
        os.path.join(constants, "text_embed_table.bin"))
    shutil.copy(tokenizer, os.path.join(constants, "tokenizer.model"))
    (rng.standard_normal(WIDTH).astype("<f4") * 0.1).tofile(
        os.path.join(constants, "bos_before_voice.bin"))
    (rng.standard_normal((WIDTH, LATENT)).astype("<f4") * 0.1).tofile(
        os.path.join(constants, "speaker_proj_weight.bin"))
    write_voice(os.path.join(constants, "alba.safetensors"), layers, rng)
    conditioner(folder, "cond_prefill", layers, split=False)
    flow_step(folder, "flowlm_step", layers, split=False)
    shutil.copytree(os.path.join(folder, "flowlm_step.mlmodelc"),
                    os.path.join(folder, "flowlm_stepv2.mlmodelc"))
    flow_decoder(folder)
    mimi_decoder(folder)
    mimi_encoder(folder, "mimi_encoderv3", half=True)
    if with_ane:
        conditioner(folder, "cond_prefill_ane", layers, split=True)
        flow_step(folder, "flowlm_step_ane", layers, split=True)
        pocket_state(folder, layers, bos)


def main():
    output = sys.argv[1]
    repo = os.path.join(output, REPO)
    if os.path.exists(repo):
        shutil.rmtree(repo)
    os.makedirs(repo)
    with tempfile.TemporaryDirectory() as work:
        tokenizer = train_tokenizer(work)
        make_pack(repo, "english", 6, tokenizer, with_ane=True)
        make_pack(repo, "german_24l", 24, tokenizer, with_ane=False)
    mimi_encoder(repo, "mimi_encoderv2", half=False)
    rng = np.random.default_rng(99)
    (rng.standard_normal((WIDTH, LATENT)).astype("<f4") * 0.1).tofile(
        os.path.join(repo, "encoder_recover_pinv.bin"))


if __name__ == "__main__":
    main()
