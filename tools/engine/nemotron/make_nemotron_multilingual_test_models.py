#!/usr/bin/python3
"""Makes tiny multilingual streaming Nemotron model folders for the engine's tests.

Usage: make_nemotron_multilingual_test_models.py OUTPUT_ROOT

OUTPUT_ROOT gets three variant folders, each with every compiled model a variant ships
(preprocessor, encoder, decoder, joint, decoder_joint, decoder_joint_argmax,
decoder_joint_noencproj, joint_noencproj_batched), tokenizer.json and metadata.json:

  full      the encoder gives "encoder_proj" as float32
  half      the same with a float16 "encoder_proj"
  stateful  the encoder keeps its channel and time caches as model state

The models take and give the real feature names; what they compute is something a test can
predict from the audio:

  encoder  per encoder frame t (8 mel columns): onset = the frame is loud (some log-mel value
           above 0) and the frame before it (the carried mel columns for t = 0) is not;
           encoded[0, :, t] = (onset, stream frame s, prompt id, 0) where s counts the chunks
           its caches carried in "cache_len"; encoder_proj[0, t, :4] holds the same four values,
           the other 636 zeros; every cache element it hands back grows by one
  decoder  decoder_out = the last token everywhere; h_out = h_in + 1; c_out = c_in
  joint    after the blank (a fresh stream) the language tag of the prompt (100 "<en>" for an
           even prompt, 101 "<de>" for an odd one); at an onset the pair a = 1 + 2 (s mod 50),
           then b = a + 1; otherwise the blank 104. The chosen logit is 3 for a word and 5 for
           the blank or a tag, every other logit 0: a word is heard less surely than silence or
           a language, so a vocabulary bonus of 4.5 outweighs a word but not a blank.
  batched  the joint's rule for K = 2 rows of "encoder_proj" against one decoder output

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
FRAMES = 4
CHUNK_MEL_FRAMES = FRAMES * 8
PRE_ENCODE_CACHE = 8
TOTAL_MEL_FRAMES = CHUNK_MEL_FRAMES + PRE_ENCODE_CACHE
WIDTH = 4
PROJ = 640
HIDDEN = 3
VOCAB = 104
BLANK = VOCAB
BATCH = 2
LOUD = 0.0
CHANNEL_CACHE = [1, 1, 2, 2]
TIME_CACHE = [1, 1, 2, 3]
STATE = [1, 1, HIDDEN]
PROMPTS = {"auto": 4, "en": 2, "de": 3, "de-CH": 5}
DEFAULT_PROMPT = 4
TAGS = {100: "<en>", 101: "<de>"}


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(path, graph, description=None):
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET,
                              producer_name="sayl-nemotron-multilingual-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    content = {"metadata": {"author": "Sayl tests", "description": "Tiny multilingual Nemotron",
                            "license": "MIT", "version": "1.0"}}
    content.update(description or {})
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(content, out, indent=2)


def encoder_graph(proj_type, stateful):
    nodes = [
        # Chunks carried so far, and the stream frame of each of this chunk's frames.
        helper.make_node("Sub", ["cache_len", "e_one32"], ["e_chunks32"]),
        helper.make_node("Cast", ["e_chunks32"], ["e_chunks"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["e_chunks", "e_frames"], ["e_first"]),
        helper.make_node("Add", ["e_first", "e_range"], ["e_stream"]),
        # Loudness of each frame of the chunk and of the carried columns.
        helper.make_node("Slice", ["mel", "e_pre", "e_total", "e_axis2"], ["e_chunk_mel"]),
        helper.make_node("Reshape", ["e_chunk_mel", "e_frame_shape"], ["e_frame_mel"]),
        helper.make_node("ReduceMax", ["e_frame_mel"], ["e_frame_max"], axes=[0, 1, 3], keepdims=0),
        helper.make_node("Greater", ["e_frame_max", "e_loud"], ["e_frame_loud"]),
        helper.make_node("Slice", ["mel", "e_zero", "e_pre", "e_axis2"], ["e_cached_mel"]),
        helper.make_node("ReduceMax", ["e_cached_mel"], ["e_cached_max"], axes=[0, 1, 2], keepdims=1),
        helper.make_node("Reshape", ["e_cached_max", "e_one_shape"], ["e_cached_max1"]),
        helper.make_node("Greater", ["e_cached_max1", "e_loud"], ["e_cached_loud"]),
        helper.make_node("Slice", ["e_frame_loud", "e_zero", "e_last", "e_axis0"], ["e_head_loud"]),
        helper.make_node("Concat", ["e_cached_loud", "e_head_loud"], ["e_before_loud"], axis=0),
        helper.make_node("Not", ["e_before_loud"], ["e_before_quiet"]),
        helper.make_node("And", ["e_frame_loud", "e_before_quiet"], ["e_onset_b"]),
        helper.make_node("Cast", ["e_onset_b"], ["e_onset"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["prompt_id"], ["e_prompt1"], to=TensorProto.FLOAT),
        helper.make_node("Expand", ["e_prompt1", "e_frames_shape"], ["e_prompt"]),
        helper.make_node("Concat", ["e_onset", "e_stream", "e_prompt", "e_zeros_t"], ["e_rows"],
                         axis=0),
        helper.make_node("Reshape", ["e_rows", "e_encoded_shape"], ["encoded"]),
        helper.make_node("Transpose", ["encoded"], ["e_proj_head"], perm=[0, 2, 1]),
        helper.make_node("Concat", ["e_proj_head", "e_proj_zeros"], ["e_proj32"], axis=2),
        helper.make_node("Cast", ["e_proj32"], ["encoder_proj"], to=proj_type),
        helper.make_node("Add", ["cache_channel", "e_onef"], ["cache_channel_out"]),
        helper.make_node("Add", ["cache_time", "e_onef"], ["cache_time_out"]),
        helper.make_node("Add", ["cache_len", "e_one32"], ["cache_len_out"]),
    ]
    initializers = [
        const("e_frames", [float(FRAMES)], np.float32),
        const("e_range", np.arange(FRAMES, dtype=np.float32), np.float32),
        const("e_pre", [PRE_ENCODE_CACHE], np.int64),
        const("e_total", [TOTAL_MEL_FRAMES], np.int64),
        const("e_axis2", [2], np.int64),
        const("e_axis0", [0], np.int64),
        const("e_zero", [0], np.int64),
        const("e_last", [FRAMES - 1], np.int64),
        const("e_frame_shape", [1, MELS, FRAMES, 8], np.int64),
        const("e_one_shape", [1], np.int64),
        const("e_loud", [LOUD], np.float32),
        const("e_frames_shape", [FRAMES], np.int64),
        const("e_zeros_t", np.zeros(FRAMES), np.float32),
        const("e_encoded_shape", [1, WIDTH, FRAMES], np.int64),
        const("e_proj_zeros", np.zeros((1, FRAMES, PROJ - WIDTH)), np.float32),
        const("e_onef", [1.0], np.float32),
        const("e_one32", [1], np.int32),
    ]
    inputs = [tensor("mel", TensorProto.FLOAT, [1, MELS, TOTAL_MEL_FRAMES]),
              tensor("mel_length", TensorProto.INT32, [1]),
              tensor("cache_channel", TensorProto.FLOAT, CHANNEL_CACHE),
              tensor("cache_time", TensorProto.FLOAT, TIME_CACHE),
              tensor("cache_len", TensorProto.INT32, [1]),
              tensor("prompt_id", TensorProto.INT32, [1])]
    outputs = [tensor("encoded", TensorProto.FLOAT, [1, WIDTH, FRAMES]),
               tensor("encoder_proj", proj_type, [1, FRAMES, PROJ]),
               tensor("cache_channel_out", TensorProto.FLOAT, CHANNEL_CACHE),
               tensor("cache_time_out", TensorProto.FLOAT, TIME_CACHE),
               tensor("cache_len_out", TensorProto.INT32, [1])]
    graph = helper.make_graph(nodes, "encoder", inputs, outputs, initializer=initializers)
    description = {}
    if stateful:
        description["states"] = [
            {"name": "cache_channel", "input": "cache_channel", "output": "cache_channel_out"},
            {"name": "cache_time", "input": "cache_time", "output": "cache_time_out"}]
    return graph, description


def preprocessor_graph():
    return helper.make_graph([helper.make_node("Identity", ["audio"], ["audio_out"])],
                             "preprocessor", [tensor("audio", TensorProto.FLOAT, [1, 16])],
                             [tensor("audio_out", TensorProto.FLOAT, [1, 16])])


def step_inputs():
    return [tensor("token", TensorProto.INT32, [1, 1]),
            tensor("token_length", TensorProto.INT32, [1]),
            tensor("h_in", TensorProto.FLOAT, STATE), tensor("c_in", TensorProto.FLOAT, STATE)]


def state_nodes(prefix):
    return ([helper.make_node("Add", ["h_in", prefix + "one"], ["h_out"]),
             helper.make_node("Identity", ["c_in"], ["c_out"])],
            [const(prefix + "one", [1.0], np.float32)])


def token_nodes(prefix):
    """"token" -> float [1] named prefix + "last"."""
    return ([helper.make_node("Cast", ["token"], [prefix + "last2"], to=TensorProto.FLOAT),
             helper.make_node("Reshape", [prefix + "last2", prefix + "flat"], [prefix + "last"])],
            [const(prefix + "flat", [1], np.int64)])


def rule_nodes(p, features, last, rows, logits):
    """features: float [rows, 3] (onset, s, prompt); last: float [1] -> logits [1, rows, 1, V+1]."""
    nodes = [
        helper.make_node("Split", [features], [p + "onset2", p + "s2", p + "prompt2"], axis=1),
        helper.make_node("Reshape", [p + "onset2", p + "rows"], [p + "onset"]),
        helper.make_node("Reshape", [p + "s2", p + "rows"], [p + "s"]),
        helper.make_node("Reshape", [p + "prompt2", p + "rows"], [p + "prompt"]),
        helper.make_node("Greater", [p + "onset", p + "half"], [p + "is_onset"]),
        helper.make_node("Mod", [p + "s", p + "fifty"], [p + "s50"], fmod=1),
        helper.make_node("Mul", [p + "s50", p + "two"], [p + "s100"]),
        helper.make_node("Add", [p + "s100", p + "onef"], [p + "a"]),
        helper.make_node("Add", [p + "a", p + "onef"], [p + "b"]),
        helper.make_node("Mod", [p + "prompt", p + "two"], [p + "parity"], fmod=1),
        helper.make_node("Add", [p + "parity", p + "hundred"], [p + "tag"]),
        helper.make_node("Equal", [last, p + "blankf"], [p + "fresh"]),
        helper.make_node("Equal", [last, p + "a"], [p + "after_a"]),
        helper.make_node("Equal", [last, p + "b"], [p + "after_b"]),
        helper.make_node("Or", [p + "after_a", p + "after_b"], [p + "in_pair"]),
        helper.make_node("Not", [p + "in_pair"], [p + "new_pair"]),
        helper.make_node("And", [p + "is_onset", p + "after_a"], [p + "emit_b"]),
        helper.make_node("And", [p + "is_onset", p + "new_pair"], [p + "emit_a"]),
        helper.make_node("Where", [p + "emit_a", p + "a", p + "blankv"], [p + "c1"]),
        helper.make_node("Where", [p + "emit_b", p + "b", p + "c1"], [p + "c2"]),
        helper.make_node("Where", [p + "fresh", p + "tag", p + "c2"], [p + "choice"]),
        helper.make_node("Cast", [p + "choice"], [p + "choice64"], to=TensorProto.INT64),
        helper.make_node("Reshape", [p + "choice64", p + "index_shape"], [p + "index"]),
        helper.make_node("OneHot", [p + "index", p + "depth", p + "values"], [p + "chosen"],
                         axis=-1),
        helper.make_node("Or", [p + "emit_a", p + "emit_b"], [p + "emits"]),
        helper.make_node("Not", [p + "fresh"], [p + "not_fresh"]),
        helper.make_node("And", [p + "emits", p + "not_fresh"], [p + "is_word"]),
        helper.make_node("Where", [p + "is_word", p + "word_score", p + "sure_score"],
                         [p + "score"]),
        helper.make_node("Reshape", [p + "score", p + "score_shape"], [p + "score4"]),
        helper.make_node("Mul", [p + "chosen", p + "score4"], [logits]),
    ]
    initializers = [
        const(p + "rows", [rows], np.int64), const(p + "half", [0.5], np.float32),
        const(p + "fifty", [50.0], np.float32), const(p + "two", [2.0], np.float32),
        const(p + "onef", [1.0], np.float32), const(p + "hundred", [100.0], np.float32),
        const(p + "blankf", [float(BLANK)], np.float32),
        const(p + "blankv", np.full(rows, float(BLANK)), np.float32),
        const(p + "index_shape", [1, rows, 1], np.int64), const(p + "depth", [VOCAB + 1], np.int64),
        const(p + "values", [0.0, 1.0], np.float32),
        const(p + "word_score", [3.0], np.float32), const(p + "sure_score", [5.0], np.float32),
        const(p + "score_shape", [1, rows, 1, 1], np.int64),
    ]
    return nodes, initializers


def encoder_features(p, encoder):
    """encoder [1, WIDTH, 1] -> float [1, 3]."""
    return ([helper.make_node("Reshape", [encoder, p + "wshape"], [p + "wide"]),
             helper.make_node("Slice", ["" + p + "wide", p + "fzero", p + "fthree", p + "faxis"],
                              [p + "features"])],
            [const(p + "wshape", [1, WIDTH], np.int64), const(p + "fzero", [0], np.int64),
             const(p + "fthree", [3], np.int64), const(p + "faxis", [1], np.int64)])


def projection_features(p, proj, rows):
    """encoder_proj [1, rows, 640] -> float [rows, 3]."""
    return ([helper.make_node("Reshape", [proj, p + "pshape"], [p + "rows2"]),
             helper.make_node("Slice", [p + "rows2", p + "fzero", p + "fthree", p + "faxis"],
                              [p + "features"])],
            [const(p + "pshape", [rows, PROJ], np.int64), const(p + "fzero", [0], np.int64),
             const(p + "fthree", [3], np.int64), const(p + "faxis", [1], np.int64)])


def decoder_graph():
    nodes, initializers = state_nodes("d_")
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


def decoder_last(p):
    """"decoder" [1, H, 1] -> float [1] named p + "last"."""
    return ([helper.make_node("Slice", ["decoder", p + "zero", p + "one", p + "axis"], [p + "last3"]),
             helper.make_node("Reshape", [p + "last3", p + "flat"], [p + "last"])],
            [const(p + "zero", [0], np.int64), const(p + "one", [1], np.int64),
             const(p + "axis", [1], np.int64), const(p + "flat", [1], np.int64)])


def joint_graph():
    nodes, initializers = decoder_last("j_")
    feature_nodes, feature_init = encoder_features("j_", "encoder")
    rule, rule_init = rule_nodes("j_r", "j_features", "j_last", 1, "logits")
    return helper.make_graph(
        nodes + feature_nodes + rule, "joint",
        [tensor("encoder", TensorProto.FLOAT, [1, WIDTH, 1]),
         tensor("decoder", TensorProto.FLOAT, [1, HIDDEN, 1])],
        [tensor("logits", TensorProto.FLOAT, [1, 1, 1, VOCAB + 1])],
        initializer=initializers + feature_init + rule_init)


def batched_joint_graph():
    nodes, initializers = decoder_last("b_")
    feature_nodes, feature_init = projection_features("b_", "encoder_proj", BATCH)
    rule, rule_init = rule_nodes("b_r", "b_features", "b_last", BATCH, "logits")
    return helper.make_graph(
        nodes + feature_nodes + rule, "joint_noencproj_batched",
        [tensor("encoder_proj", TensorProto.FLOAT, [1, BATCH, PROJ]),
         tensor("decoder", TensorProto.FLOAT, [1, HIDDEN, 1])],
        [tensor("logits", TensorProto.FLOAT, [1, BATCH, 1, VOCAB + 1])],
        initializer=initializers + feature_init + rule_init)


def fused_graph(name, use_projection, argmax):
    nodes, initializers = state_nodes("f_")
    last_nodes, last_init = token_nodes("f_")
    if use_projection:
        feature_nodes, feature_init = projection_features("f_", "encoder_proj", 1)
        frame_input = tensor("encoder_proj", TensorProto.FLOAT, [1, 1, PROJ])
    else:
        feature_nodes, feature_init = encoder_features("f_", "encoder")
        frame_input = tensor("encoder", TensorProto.FLOAT, [1, WIDTH, 1])
    logits_name = "f_logits" if argmax else "logits"
    rule, rule_init = rule_nodes("f_r", "f_features", "f_last", 1, logits_name)
    nodes += last_nodes + feature_nodes + rule
    initializers += last_init + feature_init + rule_init
    if argmax:
        nodes += [helper.make_node("Reshape", ["f_logits", "f_vshape"], ["f_logits1"]),
                  helper.make_node("ArgMax", ["f_logits1"], ["f_argmax"], axis=0, keepdims=1),
                  helper.make_node("Cast", ["f_argmax"], ["token_id"], to=TensorProto.INT32)]
        initializers += [const("f_vshape", [VOCAB + 1], np.int64)]
        result = tensor("token_id", TensorProto.INT32, [1])
    else:
        result = tensor("logits", TensorProto.FLOAT, [1, 1, 1, VOCAB + 1])
    return helper.make_graph(
        nodes, name, step_inputs() + [frame_input],
        [result, tensor("h_out", TensorProto.FLOAT, STATE), tensor("c_out", TensorProto.FLOAT, STATE)],
        initializer=initializers)


def main():
    root = sys.argv[1]
    metadata = {"sample_rate": 16000, "mel_features": MELS, "chunk_mel_frames": CHUNK_MEL_FRAMES,
                "chunk_ms": CHUNK_MEL_FRAMES * 10, "pre_encode_cache": PRE_ENCODE_CACHE,
                "total_mel_frames": TOTAL_MEL_FRAMES, "vocab_size": VOCAB, "blank_idx": BLANK,
                "encoder_dim": WIDTH, "decoder_hidden": HIDDEN, "decoder_layers": 1,
                "cache_channel_shape": CHANNEL_CACHE, "cache_time_shape": TIME_CACHE,
                "num_prompts": 8, "default_prompt_id": DEFAULT_PROMPT,
                "prompt_dictionary": PROMPTS, "lang_tag_token_ids": sorted(TAGS)}
    vocabulary = {str(token): "\u2581w%d" % token for token in range(100)}
    vocabulary.update({str(token): piece for token, piece in TAGS.items()})
    vocabulary.update({"102": "<unk>", "103": "<pad>"})
    for name, proj_type, stateful in (("full", TensorProto.FLOAT, False),
                                      ("half", TensorProto.FLOAT16, False),
                                      ("stateful", TensorProto.FLOAT, True)):
        folder = os.path.join(root, name)
        save(os.path.join(folder, "preprocessor.mlmodelc"), preprocessor_graph())
        graph, description = encoder_graph(proj_type, stateful)
        save(os.path.join(folder, "encoder.mlmodelc"), graph, description)
        save(os.path.join(folder, "decoder.mlmodelc"), decoder_graph())
        save(os.path.join(folder, "joint.mlmodelc"), joint_graph())
        save(os.path.join(folder, "decoder_joint.mlmodelc"),
             fused_graph("decoder_joint", False, False))
        save(os.path.join(folder, "decoder_joint_argmax.mlmodelc"),
             fused_graph("decoder_joint_argmax", False, True))
        save(os.path.join(folder, "decoder_joint_noencproj.mlmodelc"),
             fused_graph("decoder_joint_noencproj", True, False))
        save(os.path.join(folder, "joint_noencproj_batched.mlmodelc"), batched_joint_graph())
        with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
            json.dump(vocabulary, out, ensure_ascii=False)
        with open(os.path.join(folder, "metadata.json"), "w") as out:
            json.dump(metadata, out)


if __name__ == "__main__":
    main()
