#!/usr/bin/python3
"""Makes a tiny Paraformer model folder for the engine's tests.

Usage: make_paraformer_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets ParaformerPreprocessor, ParaformerCifAlphas and the fp16 encoder and decoder
as compiled models, the int8 encoder as a package and the int8 decoder compiled, and vocab.json
(an array). The models have the real feature names, shapes and types and compute something a
test can steer, one feature frame per 960 samples:

  preprocessor  features[0, t, j] = waveform[0, 960 t + j] for j < 560: [1, T, 560]
  encoder       enc_out[0, b, c] = speech[0, b, c] / 32768 for c < 512: [1, B, 512]
  cif alphas    alphas[0, b] = |enc_out[0, b, 0]|: [1, B]
  decoder       logits[0, k, v] = ac[0, k, v] for v < 16: [1, 128, 16], float32 for fp16 and
                float16 for int8

So a frame whose first sample is 0.5 weighs half a token, and a sample of 0.9 at 960 t + id in
the frames of a token makes that token's id the largest logit.

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

from tiny_onnx import const, framing_preprocessor_graph, save, tensor

HOP, FEATURES, WIDTH, FRAMES, TOKENS, VOCAB = 960, 560, 512, 512, 128, 16
PIECES = ["<blank>", "<s>", "</s>", "你", "好", "\u2581hello", "\u2581wor@@", "ld", "\u2581",
          "<unk>"]


def encoder_graph():
    nodes = [
        helper.make_node("Slice", ["speech", "enc_zero", "enc_width", "enc_axis"], ["enc_used"]),
        helper.make_node("Mul", ["enc_used", "enc_scale"], ["enc_scaled"]),
        helper.make_node("Cast", ["speech_lengths"], ["enc_length"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["enc_length", "enc_nothing"], ["enc_unused"]),
        helper.make_node("Add", ["enc_scaled", "enc_unused"], ["enc_out"]),
    ]
    initializers = [const("enc_zero", [0], np.int64), const("enc_width", [WIDTH], np.int64),
                    const("enc_axis", [2], np.int64), const("enc_scale", [1.0 / 32768], np.float32),
                    const("enc_nothing", [0.0], np.float32)]
    return helper.make_graph(nodes, "encoder",
                             [tensor("speech", TensorProto.FLOAT, [1, "B", FEATURES]),
                              tensor("speech_lengths", TensorProto.INT32, [1])],
                             [tensor("enc_out", TensorProto.FLOAT, [1, "B", WIDTH])],
                             initializer=initializers)


def cif_graph():
    nodes = [
        helper.make_node("Slice", ["enc_out", "cif_zero", "cif_one", "cif_axis"], ["cif_first"]),
        helper.make_node("Abs", ["cif_first"], ["cif_weight"]),
        helper.make_node("Squeeze", ["cif_weight", "cif_axis"], ["alphas"]),
    ]
    initializers = [const("cif_zero", [0], np.int64), const("cif_one", [1], np.int64),
                    const("cif_axis", [2], np.int64)]
    return helper.make_graph(nodes, "cif_alphas",
                             [tensor("enc_out", TensorProto.FLOAT, [1, "B", WIDTH])],
                             [tensor("alphas", TensorProto.FLOAT, [1, "B"])],
                             initializer=initializers)


def decoder_graph(logit_type):
    nodes = [
        helper.make_node("Slice", ["ac", "dec_zero", "dec_vocab", "dec_axis"], ["dec_rows"]),
        helper.make_node("ReduceSum", ["enc"], ["dec_enc_sum"], keepdims=0),
        helper.make_node("Cast", ["elen"], ["dec_elen"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["tn"], ["dec_tn"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["dec_elen", "dec_tn"], ["dec_lengths"]),
        helper.make_node("Add", ["dec_lengths", "dec_enc_sum"], ["dec_all"]),
        helper.make_node("Mul", ["dec_all", "dec_nothing"], ["dec_unused"]),
        helper.make_node("Add", ["dec_rows", "dec_unused"], ["dec_logits"]),
        helper.make_node("Cast", ["dec_logits"], ["logits"], to=logit_type),
    ]
    initializers = [const("dec_zero", [0], np.int64), const("dec_vocab", [VOCAB], np.int64),
                    const("dec_axis", [2], np.int64), const("dec_nothing", [0.0], np.float32)]
    return helper.make_graph(nodes, "decoder",
                             [tensor("enc", TensorProto.FLOAT, [1, FRAMES, WIDTH]),
                              tensor("elen", TensorProto.INT32, [1]),
                              tensor("ac", TensorProto.FLOAT, [1, TOKENS, WIDTH]),
                              tensor("tn", TensorProto.INT32, [1])],
                             [tensor("logits", logit_type, [1, TOKENS, VOCAB])],
                             initializer=initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "ParaformerPreprocessor", framing_preprocessor_graph(HOP, FEATURES))
    save(folder, "ParaformerCifAlphas", cif_graph())
    save(folder, "ParaformerEncoder", encoder_graph())
    save(folder, "ParaformerDecoder", decoder_graph(TensorProto.FLOAT))
    save(folder, "ParaformerEncoder_int8", encoder_graph(), package=True)
    save(folder, "ParaformerDecoder_int8", decoder_graph(TensorProto.FLOAT16))
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(PIECES, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
