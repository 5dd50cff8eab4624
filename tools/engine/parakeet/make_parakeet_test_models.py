#!/usr/bin/python3
"""Makes a tiny Parakeet TDT model set for every model version, for the engine's tests.

Usage: make_parakeet_test_models.py OUTPUT_ROOT PROGRAM_ROOT

OUTPUT_ROOT gets one folder per version, named as on disk under the models root, holding the
version's compiled models (Name.mlmodelc with coremldata.bin and model.onnx) and its vocabulary
file. PROGRAM_ROOT gets the same sets as compiled ML Programs (Name.mlmodelc with model.mil,
weights/weight.bin, the binary coremldata.bin and metadata.json; see parakeet_programs.py). The models have the feature names, shapes and types of the real ones and compute something
a test can steer from the audio:

  preprocessor  mel[0, b, f] = audio[160 f + b] (zero past the end), 128 bins, floor(N/160)+1 frames
  encoder       encoder[0, c, k] = mel[0, c mod 128, 8 k], so frame k, channel c reads audio[1280 k + c mod 128]
  decoder       decoder = the target token everywhere; h_out = h_in + token; c_out = c_in + 1
  joint         token_id = blank when e0 < 0.5, else round(e0) - 1; duration = clip(round(e1), 0, 4);
                token_prob = clip(1 - e2, 0, 1); the v3 joint adds top_k_ids = round(e3..e6) and
                top_k_logits = e7..e10 (e_c = encoder_step[0, c, 0])

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import parakeet_programs as programs  # noqa: E402

OPSET = [helper.make_opsetid("", 13)]
MEL_BINS = 128
HOP = 160
SUBSAMPLING = 8
PREDICTION_SIZE = 640
MAX_DURATION_BIN = 4
TOP_K = 4

# folder, blank id, encoder hidden size, decoder layers, fused front end, v3 joint, names
VERSIONS = [
    ("parakeet-tdt-0.6b-v2", 1024, 1024, 2, False, False,
     {"decoder": "Decoder", "joint": "JointDecision", "vocabulary": "parakeet_vocab.json"}),
    ("parakeet-tdt-0.6b-v3", 8192, 1024, 2, False, True,
     {"decoder": "Decoder", "joint": "JointDecisionv3", "vocabulary": "parakeet_vocab.json",
      "extraEncoders": ["Encoder_v2", "EncoderInt4"]}),
    ("parakeet-redux", 8192, 1024, 2, False, True,
     {"decoder": "Decoder", "joint": "JointDecisionv3", "vocabulary": "parakeet_vocab.json"}),
    ("parakeet-ultra", 8192, 1024, 2, False, True,
     {"decoder": "Decoder", "joint": "JointDecisionv3", "vocabulary": "parakeet_vocab.json"}),
    ("divive-2", 8192, 1024, 2, False, True,
     {"decoder": "Decoder", "joint": "JointDecisionv3", "vocabulary": "parakeet_vocab.json"}),
    ("parakeet-tdt-ctc-110m", 1024, 512, 1, True, False,
     {"decoder": "Decoder", "joint": "JointDecision", "vocabulary": "parakeet_vocab.json",
      "ctcHead": True}),
    ("parakeet-ja", 3072, 1024, 2, False, False,
     {"decoder": "Decoderv2", "joint": "Jointerv2", "vocabulary": "vocab.json"}),
]


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph, kind):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-parakeet-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny Parakeet " + kind,
                                "license": "MIT", "version": "1.0",
                                "creatorDefined": {"com.sayl.parakeet.part": kind}}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def mel_nodes(prefix):
    """audio_signal [1, N], audio_length [1] -> <prefix>mel [1, 128, T], <prefix>mel_length [1]."""
    nodes = [
        helper.make_node("Pad", ["audio_signal", "pre_pads"], ["pre_padded"]),
        helper.make_node("Shape", ["audio_signal"], ["pre_shape"]),
        helper.make_node("Gather", ["pre_shape", "pre_one"], ["pre_n"], axis=0),
        helper.make_node("Div", ["pre_n", "pre_hop"], ["pre_whole"]),
        helper.make_node("Add", ["pre_whole", "pre_one"], ["pre_frames"]),
        helper.make_node("Mul", ["pre_frames", "pre_hop"], ["pre_used"]),
        helper.make_node("Slice", ["pre_padded", "pre_zero", "pre_used", "pre_one"], ["pre_trimmed"]),
        helper.make_node("Concat", ["pre_one", "pre_frames", "pre_hop"], ["pre_frame_shape"], axis=0),
        helper.make_node("Reshape", ["pre_trimmed", "pre_frame_shape"], ["pre_framed"]),
        helper.make_node("Slice", ["pre_framed", "pre_zero", "pre_bins", "pre_two"], ["pre_binned"]),
        helper.make_node("Transpose", ["pre_binned"], [prefix + "mel"], perm=[0, 2, 1]),
        helper.make_node("Div", ["audio_length", "pre_hop32"], ["pre_length_whole"]),
        helper.make_node("Add", ["pre_length_whole", "pre_one32"], [prefix + "mel_length"]),
    ]
    initializers = [
        const("pre_pads", [0, 0, 0, HOP], np.int64),
        const("pre_zero", [0], np.int64),
        const("pre_one", [1], np.int64),
        const("pre_two", [2], np.int64),
        const("pre_hop", [HOP], np.int64),
        const("pre_bins", [MEL_BINS], np.int64),
        const("pre_hop32", [HOP], np.int32),
        const("pre_one32", [1], np.int32),
    ]
    return nodes, initializers


def encoder_nodes(mel, mel_length, hidden):
    """mel [1, 128, T], mel_length [1] -> encoder [1, hidden, ceil(T/8)], encoder_length [1]."""
    nodes = [
        helper.make_node("Slice", [mel, "enc_zero", "enc_end", "enc_two", "enc_step"], ["enc_picked"]),
        helper.make_node("Tile", ["enc_picked", "enc_repeats"], ["encoder"]),
        helper.make_node("Add", [mel_length, "enc_round_up"], ["enc_length_up"]),
        helper.make_node("Div", ["enc_length_up", "enc_step32"], ["encoder_length"]),
    ]
    initializers = [
        const("enc_zero", [0], np.int64),
        const("enc_end", [np.iinfo(np.int64).max], np.int64),
        const("enc_two", [2], np.int64),
        const("enc_step", [SUBSAMPLING], np.int64),
        const("enc_repeats", [1, hidden // MEL_BINS, 1], np.int64),
        const("enc_round_up", [SUBSAMPLING - 1], np.int32),
        const("enc_step32", [SUBSAMPLING], np.int32),
    ]
    return nodes, initializers


AUDIO_INPUTS = [tensor("audio_signal", TensorProto.FLOAT, [1, "N"]),
                tensor("audio_length", TensorProto.INT32, [1])]


def encoder_outputs(hidden):
    return [tensor("encoder", TensorProto.FLOAT, [1, hidden, "T_enc"]),
            tensor("encoder_length", TensorProto.INT32, [1])]


def preprocessor_graph():
    nodes, initializers = mel_nodes("")
    return helper.make_graph(
        nodes, "preprocessor", AUDIO_INPUTS,
        [tensor("mel", TensorProto.FLOAT, [1, MEL_BINS, "T_mel"]),
         tensor("mel_length", TensorProto.INT32, [1])],
        initializer=initializers)


def fused_preprocessor_graph(hidden):
    mel, mel_init = mel_nodes("fused_")
    enc, enc_init = encoder_nodes("fused_mel", "fused_mel_length", hidden)
    return helper.make_graph(mel + enc, "fused_preprocessor", AUDIO_INPUTS, encoder_outputs(hidden),
                             initializer=mel_init + enc_init)


def encoder_graph(hidden):
    nodes, initializers = encoder_nodes("mel", "mel_length", hidden)
    return helper.make_graph(
        nodes, "encoder",
        [tensor("mel", TensorProto.FLOAT, [1, MEL_BINS, "T_mel"]),
         tensor("mel_length", TensorProto.INT32, [1])],
        encoder_outputs(hidden), initializer=initializers)


def decoder_graph(layers):
    nodes = [
        helper.make_node("Cast", ["targets"], ["dec_token"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["dec_token", "dec_unit_shape"], ["dec_token3"]),
        helper.make_node("Expand", ["dec_token3", "dec_projection_shape"], ["decoder"]),
        helper.make_node("Add", ["h_in", "dec_token3"], ["h_out"]),
        helper.make_node("Add", ["c_in", "dec_one"], ["c_out"]),
    ]
    state = [layers, 1, PREDICTION_SIZE]
    return helper.make_graph(
        nodes, "decoder",
        [tensor("targets", TensorProto.INT32, [1, 1]),
         tensor("target_length", TensorProto.INT32, [1]),
         tensor("h_in", TensorProto.FLOAT, state), tensor("c_in", TensorProto.FLOAT, state)],
        [tensor("decoder", TensorProto.FLOAT, [1, PREDICTION_SIZE, 1]),
         tensor("h_out", TensorProto.FLOAT, state), tensor("c_out", TensorProto.FLOAT, state)],
        initializer=[const("dec_unit_shape", [1, 1, 1], np.int64),
                     const("dec_projection_shape", [1, PREDICTION_SIZE, 1], np.int64),
                     const("dec_one", [1.0], np.float32)])


def channel_slice(name, first, count):
    """encoder_step[0, first:first+count, 0] as <name> [1, count, 1]."""
    return helper.make_node("Slice", ["encoder_step", name + "_start", name + "_end", "jnt_axis"],
                            [name]), [const(name + "_start", [first], np.int64),
                                      const(name + "_end", [first + count], np.int64)]


def joint_graph(hidden, blank, with_top_k):
    nodes, initializers = [], [const("jnt_axis", [1], np.int64)]
    for name, first, count in (("jnt_e0", 0, 1), ("jnt_e1", 1, 1), ("jnt_e2", 2, 1)):
        node, init = channel_slice(name, first, count)
        nodes.append(node)
        initializers += init
    nodes += [
        helper.make_node("Round", ["jnt_e0"], ["jnt_r0"]),
        helper.make_node("Cast", ["jnt_r0"], ["jnt_r0_int"], to=TensorProto.INT32),
        helper.make_node("Sub", ["jnt_r0_int", "jnt_one32"], ["jnt_token"]),
        helper.make_node("Less", ["jnt_e0", "jnt_half"], ["jnt_is_blank"]),
        helper.make_node("Where", ["jnt_is_blank", "jnt_blank", "jnt_token"], ["token_id"]),
        helper.make_node("Round", ["jnt_e1"], ["jnt_r1"]),
        helper.make_node("Clip", ["jnt_r1", "jnt_zero", "jnt_max_bin"], ["jnt_bin"]),
        helper.make_node("Cast", ["jnt_bin"], ["duration"], to=TensorProto.INT32),
        helper.make_node("Sub", ["jnt_onef", "jnt_e2"], ["jnt_p"]),
        helper.make_node("Clip", ["jnt_p", "jnt_zero", "jnt_onef"], ["token_prob"]),
    ]
    initializers += [
        const("jnt_one32", [1], np.int32),
        const("jnt_half", [0.5], np.float32),
        const("jnt_blank", [blank], np.int32),
        const("jnt_zero", 0.0, np.float32),
        const("jnt_onef", 1.0, np.float32),
        const("jnt_max_bin", float(MAX_DURATION_BIN), np.float32),
    ]
    outputs = [tensor("token_id", TensorProto.INT32, [1, 1, 1]),
               tensor("token_prob", TensorProto.FLOAT, [1, 1, 1]),
               tensor("duration", TensorProto.INT32, [1, 1, 1])]
    if with_top_k:
        for name, first in (("jnt_ids", 3), ("jnt_logits", 3 + TOP_K)):
            node, init = channel_slice(name, first, TOP_K)
            nodes.append(node)
            initializers += init
        nodes += [
            helper.make_node("Round", ["jnt_ids"], ["jnt_ids_rounded"]),
            helper.make_node("Cast", ["jnt_ids_rounded"], ["jnt_ids_int"], to=TensorProto.INT32),
            helper.make_node("Reshape", ["jnt_ids_int", "jnt_top_k_shape"], ["top_k_ids"]),
            helper.make_node("Reshape", ["jnt_logits", "jnt_top_k_shape"], ["top_k_logits"]),
        ]
        initializers.append(const("jnt_top_k_shape", [1, TOP_K], np.int64))
        outputs += [tensor("top_k_ids", TensorProto.INT32, [1, TOP_K]),
                    tensor("top_k_logits", TensorProto.FLOAT, [1, TOP_K])]
    return helper.make_graph(
        nodes, "joint",
        [tensor("encoder_step", TensorProto.FLOAT, [1, hidden, 1]),
         tensor("decoder_step", TensorProto.FLOAT, [1, PREDICTION_SIZE, 1])],
        outputs, initializer=initializers)


def ctc_head_graph(hidden):
    return helper.make_graph(
        [helper.make_node("Transpose", ["encoder"], ["ctc_logits"], perm=[0, 2, 1])],
        "ctc_head",
        [tensor("encoder", TensorProto.FLOAT, [1, hidden, "T_enc"])],
        [tensor("ctc_logits", TensorProto.FLOAT, [1, "T_enc", hidden])])


def vocabulary(blank):
    pieces = ["<unk>", ".", "?", "!", ",", "\u2581\u043f\u0440\u0438\u0432\u0435\u0442",
              "\u2581\u03b3\u03b5\u03b9\u03b1", "s"]
    return pieces + ["\u2581w%d" % i for i in range(len(pieces), blank)]


def make_version(root, folder_name, blank, hidden, layers, fused, v3_joint, names):
    folder = os.path.join(root, folder_name)
    if fused:
        save(folder, "Preprocessor", fused_preprocessor_graph(hidden), "preprocessor+encoder")
    else:
        save(folder, "Preprocessor", preprocessor_graph(), "preprocessor")
        for encoder in ["Encoder"] + names.get("extraEncoders", []):
            save(folder, encoder, encoder_graph(hidden), "encoder")
    save(folder, names["decoder"], decoder_graph(layers), "decoder")
    save(folder, names["joint"], joint_graph(hidden, blank, v3_joint), "joint")
    if names.get("ctcHead"):
        save(folder, "CtcHead", ctc_head_graph(hidden), "ctc head")
    with open(os.path.join(folder, names["vocabulary"]), "w", encoding="utf-8") as out:
        json.dump(vocabulary(blank), out, ensure_ascii=False)


def make_program_version(root, folder_name, blank, hidden, layers, fused, v3_joint, names):
    folder = os.path.join(root, folder_name)
    if fused:
        programs.save(folder, "Preprocessor",
                      programs.fused_preprocessor(hidden, HOP, MEL_BINS, SUBSAMPLING),
                      "preprocessor+encoder")
    else:
        programs.save(folder, "Preprocessor", programs.preprocessor(HOP, MEL_BINS), "preprocessor")
        for encoder in ["Encoder"] + names.get("extraEncoders", []):
            programs.save(folder, encoder, programs.encoder(hidden, MEL_BINS, SUBSAMPLING),
                          "encoder")
    decoder, decoder_weights = programs.decoder(layers, PREDICTION_SIZE)
    programs.save(folder, names["decoder"], decoder, "decoder", decoder_weights)
    programs.save(folder, names["joint"],
                  programs.joint(hidden, PREDICTION_SIZE, blank, v3_joint, MAX_DURATION_BIN, TOP_K),
                  "joint")
    if names.get("ctcHead"):
        programs.save(folder, "CtcHead", programs.ctc_head(hidden), "ctc head")
    with open(os.path.join(folder, names["vocabulary"]), "w", encoding="utf-8") as out:
        json.dump(vocabulary(blank), out, ensure_ascii=False)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    for root, make in ((sys.argv[1], make_version), (sys.argv[2], make_program_version)):
        if os.path.isdir(root):
            shutil.rmtree(root)
        os.makedirs(root)
        for version in VERSIONS:
            make(root, *version)


if __name__ == "__main__":
    main()
