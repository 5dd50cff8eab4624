#!/usr/bin/python3
"""Makes tiny form option classifier models for the engine's tests.

Usage: make_forms_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets good.mlmodelc and good.mlpackage, with the real feature names, shapes and
types, which prefer the option that matches the context's first 96 bytes:

  logits[0, k]         = -Σ_i |option_ids[0, k, i] - context_ids[0, i]| / 100 for a present
                         option, -10000 for a padded row
  probabilities[0, k]  = softmax(logits)[k] · option_mask[0, k]

and broken variants of it: extra_input.mlmodelc (a fourth input "hint"), flat_logits.mlmodelc
("logits" of shape [32]), nan_logits.mlmodelc (row 0 of "logits" is NaN) and
padded_mass.mlmodelc (the softmax is taken before the mask, so padded rows get some mass).

Needs Debian's python3-onnx and python3-numpy.
"""

import os
import sys

import numpy as np
from onnx import TensorProto, helper

from tiny_onnx import const, save, tensor

CONTEXT, WIDTH, ROWS = 224, 96, 32


def classifier_graph(extra_input=False, flat_logits=False, nan_logits=False, padded_mass=False):
    nodes = [
        helper.make_node("Slice", ["context_ids", "cls_zero", "cls_width", "cls_one"],
                         ["cls_context"]),
        helper.make_node("Unsqueeze", ["cls_context", "cls_one"], ["cls_context_row"]),
        helper.make_node("Sub", ["option_ids", "cls_context_row"], ["cls_difference"]),
        helper.make_node("Abs", ["cls_difference"], ["cls_distance_ids"]),
        helper.make_node("Cast", ["cls_distance_ids"], ["cls_distances"], to=TensorProto.FLOAT),
        helper.make_node("ReduceSum", ["cls_distances", "cls_two"], ["cls_distance"], keepdims=0),
        helper.make_node("Mul", ["cls_distance", "cls_scale"], ["cls_scores"]),
        helper.make_node("Cast", ["option_mask"], ["cls_mask"], to=TensorProto.FLOAT),
        helper.make_node("Sub", ["cls_mask", "cls_one_f"], ["cls_absent"]),
        helper.make_node("Mul", ["cls_absent", "cls_far"], ["cls_padding"]),
        helper.make_node("Add", ["cls_scores", "cls_padding"], ["cls_masked"]),
        helper.make_node("Add", ["cls_masked", "cls_poison"], ["cls_logits"]),
        helper.make_node("Softmax", ["cls_scores" if padded_mass else "cls_logits"],
                         ["cls_softmax"], axis=1),
    ]
    if padded_mass:
        nodes.append(helper.make_node("Identity", ["cls_softmax"], ["probabilities"]))
    else:
        nodes.append(helper.make_node("Mul", ["cls_softmax", "cls_mask"], ["probabilities"]))
    if flat_logits:
        nodes.append(helper.make_node("Reshape", ["cls_logits", "cls_flat"], ["logits"]))
    else:
        nodes.append(helper.make_node("Identity", ["cls_logits"], ["logits"]))
    inputs = [tensor("context_ids", TensorProto.INT32, [1, CONTEXT]),
              tensor("option_ids", TensorProto.INT32, [1, ROWS, WIDTH]),
              tensor("option_mask", TensorProto.INT32, [1, ROWS])]
    if extra_input:
        inputs.append(tensor("hint", TensorProto.INT32, [1]))
    poison = [0.0] * ROWS
    if nan_logits:
        poison[0] = float("nan")
    initializers = [const("cls_zero", [0], np.int64), const("cls_one", [1], np.int64),
                    const("cls_two", [2], np.int64), const("cls_width", [WIDTH], np.int64),
                    const("cls_scale", [-0.01], np.float32), const("cls_one_f", [1.0], np.float32),
                    const("cls_far", [10000.0], np.float32),
                    const("cls_poison", [poison], np.float32),
                    const("cls_flat", [ROWS], np.int64)]
    return helper.make_graph(nodes, "classifier", inputs,
                             [tensor("logits", TensorProto.FLOAT, [ROWS] if flat_logits
                                     else [1, ROWS]),
                              tensor("probabilities", TensorProto.FLOAT, [1, ROWS])],
                             initializer=initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "good", classifier_graph())
    save(folder, "good", classifier_graph(), package=True)
    save(folder, "extra_input", classifier_graph(extra_input=True))
    save(folder, "flat_logits", classifier_graph(flat_logits=True))
    save(folder, "nan_logits", classifier_graph(nan_logits=True))
    save(folder, "padded_mass", classifier_graph(padded_mass=True))


if __name__ == "__main__":
    main()
