#!/usr/bin/python3
"""Makes a tiny SenseVoice Small model folder for the engine's tests.

Usage: make_sensevoice_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets SenseVoicePreprocessor and the fp16 and fp32 encoders as compiled models, the
int8 encoder as a package (with float16 logits), and vocab.json (an object). The models have the
real feature names, shapes and types and compute something a test can steer, one feature frame
per 960 samples:

  preprocessor  features[0, t, j] = waveform[0, 960 t + j] for j < 560: [1, T, 560]
  encoder       ctc_logits [1, B + 4, 16]: four tag rows, one-hot at 1 + language ("<|zh|>",
                "<|en|>"), 3 ("<|NEUTRAL|>"), 4 ("<|Speech|>") and 5 ("<|withitn|>") for textnorm
                15, else 6 ("<|woitn|>"); then row 4 + b = speech[0, b, 0:16] / 32768

So a sample of 0.9 at 960 t + id makes id the token of frame t; a silent frame is the blank, 0.

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper

from tiny_onnx import const, framing_preprocessor_graph, save, tensor

HOP, FEATURES, VOCAB = 960, 560, 16
PIECES = {"0": "<blank>", "1": "<|zh|>", "2": "<|en|>", "3": "<|NEUTRAL|>", "4": "<|Speech|>",
          "5": "<|withitn|>", "6": "<|woitn|>", "7": "\u2581hello", "8": "\u2581world",
          "9": "你", "10": "好", "11": "<|HAPPY|>", "word": "skipped"}


def encoder_graph(logit_type):
    nodes = [
        helper.make_node("Add", ["language", "enc_one_i"], ["enc_language_id"]),
        helper.make_node("Equal", ["textnorm", "enc_with_itn"], ["enc_is_itn"]),
        helper.make_node("Not", ["enc_is_itn"], ["enc_not_itn"]),
        helper.make_node("Cast", ["enc_not_itn"], ["enc_itn_step"], to=TensorProto.INT32),
        helper.make_node("Add", ["enc_itn_step", "enc_five"], ["enc_itn_id"]),
        helper.make_node("Concat", ["enc_language_id", "enc_fixed_tags", "enc_itn_id"],
                         ["enc_tag_ids"], axis=0),
        helper.make_node("Cast", ["enc_tag_ids"], ["enc_tag_indices"], to=TensorProto.INT64),
        helper.make_node("OneHot", ["enc_tag_indices", "enc_depth", "enc_values"], ["enc_tags"]),
        helper.make_node("Unsqueeze", ["enc_tags", "enc_zero"], ["enc_prefix"]),
        helper.make_node("Slice", ["speech", "enc_zero", "enc_vocab", "enc_two"], ["enc_used"]),
        helper.make_node("Mul", ["enc_used", "enc_scale"], ["enc_scaled"]),
        helper.make_node("Cast", ["speech_lengths"], ["enc_length"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["enc_length", "enc_nothing"], ["enc_unused"]),
        helper.make_node("Add", ["enc_scaled", "enc_unused"], ["enc_body"]),
        helper.make_node("Concat", ["enc_prefix", "enc_body"], ["enc_logits"], axis=1),
        helper.make_node("Cast", ["enc_logits"], ["ctc_logits"], to=logit_type),
    ]
    initializers = [const("enc_one_i", [1], np.int32), const("enc_with_itn", [15], np.int32),
                    const("enc_five", [5], np.int32), const("enc_fixed_tags", [3, 4], np.int32),
                    const("enc_depth", [VOCAB], np.int64),
                    const("enc_values", [0.0, 1.0], np.float32),
                    const("enc_zero", [0], np.int64), const("enc_two", [2], np.int64),
                    const("enc_vocab", [VOCAB], np.int64),
                    const("enc_scale", [1.0 / 32768], np.float32),
                    const("enc_nothing", [0.0], np.float32)]
    return helper.make_graph(nodes, "encoder",
                             [tensor("speech", TensorProto.FLOAT, [1, "B", FEATURES]),
                              tensor("speech_lengths", TensorProto.INT32, [1]),
                              tensor("language", TensorProto.INT32, [1]),
                              tensor("textnorm", TensorProto.INT32, [1])],
                             [tensor("ctc_logits", logit_type, [1, "F", VOCAB])],
                             initializer=initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "SenseVoicePreprocessor", framing_preprocessor_graph(HOP, FEATURES))
    save(folder, "SenseVoiceSmall", encoder_graph(TensorProto.FLOAT))
    save(folder, "SenseVoiceSmall_fp32", encoder_graph(TensorProto.FLOAT))
    save(folder, "SenseVoiceSmall_int8", encoder_graph(TensorProto.FLOAT16), package=True)
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(PIECES, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
