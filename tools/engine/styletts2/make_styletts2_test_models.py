"""Tiny ONNX stand-ins for the StyleTTS2 models, laid out as a models folder holds them.

    python3 tools/engine/styletts2/make_styletts2_test_models.py OUT

OUT/styletts2 receives the eight default models and the BERT and sampler models of the 64, 128
and 256 buckets, with the engine's exact file and feature names, element types and shapes. They
compute little but keep every value traceable, so that a test can predict the audio:

- text_encoder: "tokens" int32 [1, T], "input_lengths" int32 [1], "text_mask" float32 [1, T] ->
  "t_en" [1, 4, T], channel c of token t = 0.01 id + 0.1 c;
- bert_fp16[_tL] (L = 57, 64, 128, 256): "tokens" int32 [1, L], "attention_mask" int32 [1, L] ->
  "bert_embedding" [1, L, 8] = 0.01 id, and "d_en" [1, 6, L], channel 0 the id, channel c the
  value 0.1 c, both times the mask;
- ref_encoder: "mel" [1, 1, 80, M] -> "ref_style" [1, 256], every value the mel's mean;
- fused_diffusion_sampler_fp16[_tL]: "noise_init" [1, 1, 256], "noises_aux" [4, 1, 1, 256],
  "embedding" [1, L, 8], "features" [1, 256] -> "style" [1, 256] = 0.5 features + 0.1 noise_init
  + 0.01 mean(noises_aux) + mean(embedding);
- duration_predictor: "d_en" [1, 6, T], "s" [1, 128], "text_mask" [1, T] -> "d" [1, T, 6] (d_en
  per token) and "logits" [1, T, 4] whose sigmoids add up to 1 + id mod 3 frames;
- fused_f0n_har_source: "en" [1, Cd, F], "s" [1, 128] -> "f0_pred" and "n_pred" [1, 2F] and
  "source" [1, 1, 300 F], drawn from channel 0 of en;
- decoder_pre: "asr" [1, Ct, F], "f0_pred" [1, n], "n_pred" [1, n], "ref" [1, 128] -> "x_pre"
  [1, 512, 2F], every channel of frame 2f + j the value of channel 0 of asr at frame f, plus
  0.001 mean(ref);
- decoder_upsample: "x_pre" [1, 512, 2F], "ref" [1, 128], "har_source" [1, 1, n] -> "audio"
  [1, 600 F], each of the 2F frames' channel mean held for 300 samples.

So the audio of a chunk holds, for each frame f of the aligned tokens, 600 samples of
0.01 id of the token at frame f - 1 (frame 0: its own token) plus 0.001 times the mean of the
acoustic style, the seed's only trace."""

import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

FLOAT = TensorProto.FLOAT
INT32 = TensorProto.INT32
DEFAULT_LENGTH = 57
BUCKETS = (64, 128, 256)
EMBEDDING = 8
D_EN = 6
T_EN = 4
CLASSES = 4


def mean_of(name, output):
    return helper.make_node("ReduceMean", [name], [output], keepdims=0)


def text_encoder(folder):
    nodes = [
        helper.make_node("Cast", ["tokens"], ["ids"], to=FLOAT),
        helper.make_node("Unsqueeze", ["ids", "axis_one"], ["ids_row"]),
        helper.make_node("Mul", ["ids_row", "hundredth"], ["scaled"]),
        helper.make_node("Add", ["scaled", "channel_offsets"], ["t_en_raw"]),
        # The length and the mask take part without changing a value.
        helper.make_node("Cast", ["input_lengths"], ["length"], to=FLOAT),
        helper.make_node("Mul", ["length", "zero"], ["length_zero"]),
        helper.make_node("ReduceSum", ["text_mask"], ["mask_sum"], keepdims=0),
        helper.make_node("Mul", ["mask_sum", "zero"], ["mask_zero"]),
        helper.make_node("Add", ["length_zero", "mask_zero"], ["nothing"]),
        helper.make_node("Add", ["t_en_raw", "nothing"], ["t_en"]),
    ]
    initializers = [
        const("axis_one", [1], np.int64),
        const("hundredth", [0.01], np.float32),
        const("zero", [0.0], np.float32),
        const("channel_offsets", (np.arange(T_EN) * 0.1).reshape(1, T_EN, 1), np.float32),
    ]
    graph = helper.make_graph(
        nodes, "text_encoder",
        [tensor("tokens", INT32, [1, "T"]), tensor("input_lengths", INT32, [1]),
         tensor("text_mask", FLOAT, [1, "T"])],
        [tensor("t_en", FLOAT, [1, T_EN, "T"])], initializer=initializers)
    save(folder, "text_encoder_fp16", graph)


def bert(folder, name, length):
    weights = np.zeros((1, D_EN, 1), np.float32)
    weights[0, 0, 0] = 1
    nodes = [
        helper.make_node("Cast", ["tokens"], ["ids"], to=FLOAT),
        helper.make_node("Cast", ["attention_mask"], ["mask"], to=FLOAT),
        helper.make_node("Unsqueeze", ["ids", "axis_two"], ["ids_column"]),
        helper.make_node("Mul", ["ids_column", "embedding_scale"], ["embedding_raw"]),
        helper.make_node("Unsqueeze", ["mask", "axis_two"], ["mask_column"]),
        helper.make_node("Mul", ["embedding_raw", "mask_column"], ["bert_embedding"]),
        helper.make_node("Unsqueeze", ["ids", "axis_one"], ["ids_row"]),
        helper.make_node("Mul", ["ids_row", "d_en_weights"], ["d_en_ids"]),
        helper.make_node("Add", ["d_en_ids", "d_en_offsets"], ["d_en_raw"]),
        helper.make_node("Unsqueeze", ["mask", "axis_one"], ["mask_row"]),
        helper.make_node("Mul", ["d_en_raw", "mask_row"], ["d_en"]),
    ]
    initializers = [
        const("axis_one", [1], np.int64),
        const("axis_two", [2], np.int64),
        const("embedding_scale", np.full((1, 1, EMBEDDING), 0.01), np.float32),
        const("d_en_weights", weights, np.float32),
        const("d_en_offsets", (np.arange(D_EN) * 0.1 * (np.arange(D_EN) > 0)).reshape(1, D_EN, 1),
              np.float32),
    ]
    graph = helper.make_graph(
        nodes, "bert",
        [tensor("tokens", INT32, [1, length]), tensor("attention_mask", INT32, [1, length])],
        [tensor("bert_embedding", FLOAT, [1, length, EMBEDDING]),
         tensor("d_en", FLOAT, [1, D_EN, length])], initializer=initializers)
    save(folder, name, graph)


def ref_encoder(folder):
    nodes = [
        mean_of("mel", "mel_mean"),
        helper.make_node("Expand", ["mel_mean", "style_shape"], ["ref_style"]),
    ]
    graph = helper.make_graph(
        nodes, "ref_encoder", [tensor("mel", FLOAT, [1, 1, 80, "M"])],
        [tensor("ref_style", FLOAT, [1, 256])],
        initializer=[const("style_shape", [1, 256], np.int64)])
    save(folder, "ref_encoder_fp16", graph)


def sampler(folder, name, length):
    nodes = [
        helper.make_node("Reshape", ["noise_init", "style_shape"], ["noise_row"]),
        helper.make_node("Mul", ["noise_row", "tenth"], ["noise_part"]),
        helper.make_node("Mul", ["features", "half"], ["feature_part"]),
        mean_of("noises_aux", "aux_mean"),
        helper.make_node("Mul", ["aux_mean", "hundredth"], ["aux_part"]),
        mean_of("embedding", "embedding_mean"),
        helper.make_node("Add", ["noise_part", "feature_part"], ["partial"]),
        helper.make_node("Add", ["aux_part", "embedding_mean"], ["offset"]),
        helper.make_node("Add", ["partial", "offset"], ["style"]),
    ]
    initializers = [
        const("style_shape", [1, 256], np.int64),
        const("tenth", [0.1], np.float32),
        const("half", [0.5], np.float32),
        const("hundredth", [0.01], np.float32),
    ]
    graph = helper.make_graph(
        nodes, "fused_diffusion_sampler",
        [tensor("noise_init", FLOAT, [1, 1, 256]), tensor("noises_aux", FLOAT, [4, 1, 1, 256]),
         tensor("embedding", FLOAT, [1, length, EMBEDDING]), tensor("features", FLOAT, [1, 256])],
        [tensor("style", FLOAT, [1, 256])], initializer=initializers)
    save(folder, name, graph)


def duration_predictor(folder):
    nodes = [
        helper.make_node("Transpose", ["d_en"], ["d_raw"], perm=[0, 2, 1]),
        helper.make_node("Slice", ["d_en", "zero_index", "one_index", "axis_one"], ["ids_row"]),
        helper.make_node("Round", ["ids_row"], ["ids"]),
        helper.make_node("Mod", ["ids", "three"], ["remainder"], fmod=1),
        helper.make_node("Add", ["remainder", "one"], ["frames_row"]),
        # [1, 1, T] -> [1, T, 1]; class k gets 50 (frames - k - 0.5): a sigmoid near 1 below the
        # frame count and near 0 above it.
        helper.make_node("Transpose", ["frames_row"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("Sub", ["frames", "class_centres"], ["margins"]),
        helper.make_node("Mul", ["margins", "steepness"], ["logits_raw"]),
        # The style and the mask take part without changing a value.
        mean_of("s", "style_mean"),
        helper.make_node("Mul", ["style_mean", "zero"], ["style_zero"]),
        mean_of("text_mask", "mask_mean"),
        helper.make_node("Mul", ["mask_mean", "zero"], ["mask_zero"]),
        helper.make_node("Add", ["style_zero", "mask_zero"], ["nothing"]),
        helper.make_node("Add", ["logits_raw", "nothing"], ["logits"]),
        helper.make_node("Add", ["d_raw", "nothing"], ["d"]),
    ]
    initializers = [
        const("zero_index", [0], np.int64),
        const("one_index", [1], np.int64),
        const("axis_one", [1], np.int64),
        const("three", [3.0], np.float32),
        const("one", [1.0], np.float32),
        const("zero", [0.0], np.float32),
        const("class_centres", (np.arange(CLASSES) + 0.5).reshape(1, 1, CLASSES), np.float32),
        const("steepness", [50.0], np.float32),
    ]
    graph = helper.make_graph(
        nodes, "duration_predictor",
        [tensor("d_en", FLOAT, [1, D_EN, "T"]), tensor("s", FLOAT, [1, 128]),
         tensor("text_mask", FLOAT, [1, "T"])],
        [tensor("d", FLOAT, [1, "T", D_EN]), tensor("logits", FLOAT, [1, "T", CLASSES])],
        initializer=initializers)
    save(folder, "duration_predictor_fp16", graph)


def held(name, output, times, shape):
    """Channel 0 of `name` [1, C, F], each frame repeated `times` times, reshaped to `shape`."""
    return [
        helper.make_node("Slice", [name, "zero_index", "one_index", "axis_one"], [output + "_c0"]),
        helper.make_node("Unsqueeze", [output + "_c0", "axis_three"], [output + "_column"]),
        helper.make_node("Tile", [output + "_column", output + "_repeats"], [output + "_tiled"]),
        helper.make_node("Reshape", [output + "_tiled", output + "_shape"], [output]),
    ], [const(output + "_repeats", [1, 1, 1, times], np.int64),
        const(output + "_shape", shape, np.int64)]


SLICING = [const("zero_index", [0], np.int64), const("one_index", [1], np.int64),
           const("axis_one", [1], np.int64), const("axis_three", [3], np.int64)]


def f0n_har_source(folder):
    curve_nodes, curve_inits = held("en", "curve", 2, [1, -1])
    source_nodes, source_inits = held("en", "source_raw", 300, [1, 1, -1])
    nodes = curve_nodes + source_nodes + [
        mean_of("s", "style_mean"),
        helper.make_node("Add", ["curve", "style_mean"], ["f0_pred"]),
        helper.make_node("Mul", ["curve", "half"], ["n_pred"]),
        helper.make_node("Mul", ["source_raw", "hundredth"], ["source"]),
    ]
    graph = helper.make_graph(
        nodes, "fused_f0n_har_source",
        [tensor("en", FLOAT, [1, "Cd", "F"]), tensor("s", FLOAT, [1, 128])],
        [tensor("f0_pred", FLOAT, [1, "N"]), tensor("n_pred", FLOAT, [1, "N"]),
         tensor("source", FLOAT, [1, 1, "S"])],
        initializer=SLICING + curve_inits + source_inits +
        [const("half", [0.5], np.float32), const("hundredth", [0.01], np.float32)])
    save(folder, "fused_f0n_har_source", graph)


def decoder_pre(folder):
    frame_nodes, frame_inits = held("asr", "frames", 2, [1, 1, -1])
    nodes = frame_nodes + [
        helper.make_node("Shape", ["frames"], ["frames_dims"]),
        helper.make_node("Slice", ["frames_dims", "two_index", "three_index"], ["length"]),
        helper.make_node("Concat", ["batch_channels", "length"], ["x_pre_shape"], axis=0),
        helper.make_node("Expand", ["frames", "x_pre_shape"], ["x_pre_raw"]),
        mean_of("ref", "ref_mean"),
        helper.make_node("Mul", ["ref_mean", "thousandth"], ["ref_part"]),
        mean_of("f0_pred", "f0_mean"),
        mean_of("n_pred", "n_mean"),
        helper.make_node("Add", ["f0_mean", "n_mean"], ["curves"]),
        helper.make_node("Mul", ["curves", "zero"], ["curves_zero"]),
        helper.make_node("Add", ["ref_part", "curves_zero"], ["offset"]),
        helper.make_node("Add", ["x_pre_raw", "offset"], ["x_pre"]),
    ]
    initializers = SLICING + frame_inits + [
        const("two_index", [2], np.int64),
        const("three_index", [3], np.int64),
        const("batch_channels", [1, 512], np.int64),
        const("thousandth", [0.001], np.float32),
        const("zero", [0.0], np.float32),
    ]
    graph = helper.make_graph(
        nodes, "decoder_pre",
        [tensor("asr", FLOAT, [1, "Ct", "F"]), tensor("f0_pred", FLOAT, [1, "N"]),
         tensor("n_pred", FLOAT, [1, "N"]), tensor("ref", FLOAT, [1, 128])],
        [tensor("x_pre", FLOAT, [1, 512, "F2"])], initializer=initializers)
    save(folder, "decoder_pre_fp16", graph)


def decoder_upsample(folder):
    nodes = [
        helper.make_node("ReduceMean", ["x_pre"], ["channel_mean"], axes=[1], keepdims=1),
        helper.make_node("Unsqueeze", ["channel_mean", "axis_three"], ["column"]),
        helper.make_node("Tile", ["column", "repeats"], ["tiled"]),
        helper.make_node("Reshape", ["tiled", "flat"], ["audio_raw"]),
        mean_of("ref", "ref_mean"),
        mean_of("har_source", "source_mean"),
        helper.make_node("Add", ["ref_mean", "source_mean"], ["inputs"]),
        helper.make_node("Mul", ["inputs", "zero"], ["nothing"]),
        helper.make_node("Add", ["audio_raw", "nothing"], ["audio"]),
    ]
    initializers = [
        const("axis_three", [3], np.int64),
        const("repeats", [1, 1, 1, 300], np.int64),
        const("flat", [1, -1], np.int64),
        const("zero", [0.0], np.float32),
    ]
    graph = helper.make_graph(
        nodes, "decoder_upsample",
        [tensor("x_pre", FLOAT, [1, 512, "F2"]), tensor("ref", FLOAT, [1, 128]),
         tensor("har_source", FLOAT, [1, 1, "S"])],
        [tensor("audio", FLOAT, [1, "A"])], initializer=initializers)
    save(folder, "decoder_upsample_fp16", graph)


def main():
    folder = os.path.join(sys.argv[1], "styletts2")
    os.makedirs(folder, exist_ok=True)
    text_encoder(folder)
    bert(folder, "bert_fp16", DEFAULT_LENGTH)
    ref_encoder(folder)
    sampler(folder, "fused_diffusion_sampler_fp16", DEFAULT_LENGTH)
    duration_predictor(folder)
    f0n_har_source(folder)
    decoder_pre(folder)
    decoder_upsample(folder)
    for length in BUCKETS:
        bert(folder, "bert_fp16_t%d" % length, length)
        sampler(folder, "fused_diffusion_sampler_fp16_t%d" % length, length)


if __name__ == "__main__":
    main()
