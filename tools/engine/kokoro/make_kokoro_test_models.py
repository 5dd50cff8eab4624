#!/usr/bin/env python3
"""Tiny legacy Kokoro model folders with the seven stages' exact feature names and types.

    make_kokoro_test_models.py MODELS_FOLDER

Writes MODELS_FOLDER/kokoro-82m-coreml/ANE (English, Spanish, French), ANE-ja and ANE-zh, each
complete as the engine's downloader checks it: the seven compiled stage models, "vocab.json"
and the default voices. The models compute little, but what they compute is steered: the
predicted duration of a token is its id divided by the speed, so a test picks its frame count
by the phonemes it passes, and the tail's audio is a tone of exactly 600 samples per frame.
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
WIDTH = 8
SAMPLES_PER_FRAME = 600
SAMPLE_RATE = 24000

# Letters a..z have the ids 1..26, so "z" lasts 26 frames at speed 1; the phoneme symbols and
# punctuation the front ends emit follow.
SYMBOLS = (list("abcdefghijklmnopqrstuvwxyz") + [" ", ".", ",", "!", "?", ";", ":", "'", "-",
           "\u2014", "\u2026", "\u00ab", "\u00bb", "\u201c", "\u201d"] +
           list("ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰʱʲʷˠˤ˞ᵻ")
           + ["\u0303", "A", "I", "O", "Q", "S", "T", "W", "Y"])

# Voices the variants load by default, and one more English voice.
VOICES = {
    "ANE": ["af_heart.bin", "am_adam.bin", "ef_dora.bin", "ff_siwis.bin"],
    "ANE-ja": ["voices/jf_alpha.bin"],
    "ANE-zh": ["voices/zf_001.bin"],
}


def vocabulary():
    return {symbol: index + 1 for index, symbol in enumerate(SYMBOLS)}


def cast(source, target, to):
    return helper.make_node("Cast", [source], [target], to=to)


def albert():
    """bert_dur [1, T, 8] = id * 0.01 * w, masked."""
    nodes = [
        cast("input_ids", "a_ids", FLOAT), cast("attention_mask", "a_mask", FLOAT),
        helper.make_node("Mul", ["a_ids", "a_mask"], ["a_kept"]),
        helper.make_node("Unsqueeze", ["a_kept", "a_last"], ["a_column"]),
        helper.make_node("MatMul", ["a_column", "a_weights"], ["a_out"]),
        cast("a_out", "bert_dur", HALF),
    ]
    weights = (np.arange(WIDTH, dtype=np.float32) + 1).reshape(1, WIDTH) * 0.01
    return helper.make_graph(
        nodes, "albert",
        [tensor("input_ids", INT32, [1, "T"]), tensor("attention_mask", INT32, [1, "T"])],
        [tensor("bert_dur", HALF, [1, "T", WIDTH])],
        initializer=[const("a_last", [2], np.int64), const("a_weights", weights, np.float32)])


def post_albert():
    """duration [1, T] = id / speed; d = bert_dur; t_en = bert_dur transposed."""
    nodes = [
        cast("input_ids", "p_ids", FLOAT), cast("speed", "p_speed", FLOAT),
        helper.make_node("Div", ["p_ids", "p_speed"], ["duration"]),
        cast("bert_dur", "p_bert", FLOAT),
        cast("p_bert", "d", HALF),
        helper.make_node("Transpose", ["p_bert"], ["p_t_en"], perm=[0, 2, 1]),
        cast("p_t_en", "t_en", HALF),
    ]
    return helper.make_graph(
        nodes, "post_albert",
        [tensor("bert_dur", HALF, [1, "T", WIDTH]), tensor("input_ids", INT32, [1, "T"]),
         tensor("style_s", HALF, [1, 128]), tensor("speed", HALF, [1]),
         tensor("attention_mask", INT32, [1, "T"])],
        [tensor("duration", FLOAT, [1, "T"]), tensor("d", HALF, [1, "T", WIDTH]),
         tensor("t_en", HALF, [1, WIDTH, "T"])])


def alignment():
    """Each token's column of t_en repeated for its predicted frames: en, asr [1, 8, F]."""
    nodes = [
        helper.make_node("CumSum", ["pred_dur", "g_axis"], ["g_ends"]),
        helper.make_node("ReduceSum", ["pred_dur"], ["g_total"], keepdims=0),
        helper.make_node("Range", ["g_zero", "g_total", "g_one"], ["g_frames"]),
        helper.make_node("Unsqueeze", ["g_frames", "g_last"], ["g_frame_column"]),
        helper.make_node("GreaterOrEqual", ["g_frame_column", "g_ends"], ["g_past"]),
        cast("g_past", "g_past_count", INT32),
        helper.make_node("ReduceSum", ["g_past_count", "g_axis"], ["g_token"], keepdims=0),
        cast("t_en", "g_t_en", FLOAT),
        helper.make_node("Gather", ["g_t_en", "g_token"], ["g_en"], axis=2),
        cast("g_en", "en", HALF),
        helper.make_node("Mul", ["g_en", "g_half"], ["g_asr"]),
        cast("g_asr", "asr", HALF),
    ]
    return helper.make_graph(
        nodes, "alignment",
        [tensor("pred_dur", INT32, [1, "T"]), tensor("d", HALF, [1, "T", WIDTH]),
         tensor("t_en", HALF, [1, WIDTH, "T"])],
        [tensor("en", HALF, [1, WIDTH, "F"]), tensor("asr", HALF, [1, WIDTH, "F"])],
        initializer=[const("g_axis", [1], np.int64), const("g_last", [1], np.int64),
                     const("g_zero", 0, np.int32), const("g_one", 1, np.int32),
                     const("g_half", [0.5], np.float32)])


def prosody():
    """F0 [1, 2F] between 70 and 230 Hz from the frame's features, each frame twice; N small."""
    nodes = [
        cast("en", "r_en", FLOAT),
        helper.make_node("ReduceMean", ["r_en"], ["r_mean"], axes=[1], keepdims=0),
        helper.make_node("Tanh", ["r_mean"], ["r_shape"]),
        helper.make_node("Mul", ["r_shape", "r_range"], ["r_swing"]),
        helper.make_node("Add", ["r_swing", "r_base"], ["r_f0"]),
        helper.make_node("Unsqueeze", ["r_f0", "r_last"], ["r_column"]),
        helper.make_node("Concat", ["r_column", "r_column"], ["r_pairs"], axis=2),
        helper.make_node("Reshape", ["r_pairs", "r_flat"], ["r_twice"]),
        cast("r_twice", "F0", HALF),
        helper.make_node("Mul", ["r_twice", "r_small"], ["r_n"]),
        cast("r_n", "N", HALF),
    ]
    return helper.make_graph(
        nodes, "prosody",
        [tensor("en", HALF, [1, WIDTH, "F"]), tensor("style_s", HALF, [1, 128])],
        [tensor("F0", HALF, [1, "F2"]), tensor("N", HALF, [1, "F2"])],
        initializer=[const("r_range", [80.0], np.float32), const("r_base", [150.0], np.float32),
                     const("r_last", [2], np.int64), const("r_flat", [1, -1], np.int64),
                     const("r_small", [0.001], np.float32)])


def noise():
    """x_source_0 = F0 / 24000 (cycles per sample), x_source_1 its half, both [1, 1, 2F]."""
    nodes = [
        helper.make_node("Unsqueeze", ["F0_curve", "n_middle"], ["n_row"]),
        helper.make_node("Div", ["n_row", "n_rate"], ["x_source_0"]),
        helper.make_node("Mul", ["x_source_0", "n_half"], ["x_source_1"]),
    ]
    return helper.make_graph(
        nodes, "noise",
        [tensor("F0_curve", FLOAT, [1, "F2"]), tensor("style_timbre", FLOAT, [1, 128])],
        [tensor("x_source_0", FLOAT, [1, 1, "F2"]), tensor("x_source_1", FLOAT, [1, 1, "F2"])],
        initializer=[const("n_middle", [1], np.int64),
                     const("n_rate", [float(SAMPLE_RATE)], np.float32),
                     const("n_half", [0.5], np.float32)])


def vocoder():
    """x_pre [1, 1, 600 F]: the phase of a tone following the source, in cycles below 1."""
    half_frame = SAMPLES_PER_FRAME // 2
    nodes = [
        cast("x_source_0", "v_source", FLOAT),
        helper.make_node("Unsqueeze", ["v_source", "v_last"], ["v_column"]),
        helper.make_node("Expand", ["v_column", "v_repeat"], ["v_held"]),
        helper.make_node("Reshape", ["v_held", "v_flat"], ["v_step"]),
        helper.make_node("CumSum", ["v_step", "v_axis"], ["v_phase"]),
        helper.make_node("Floor", ["v_phase"], ["v_whole"]),
        helper.make_node("Sub", ["v_phase", "v_whole"], ["v_cycle"]),
        cast("v_cycle", "x_pre", HALF),
    ]
    return helper.make_graph(
        nodes, "vocoder",
        [tensor("asr", HALF, [1, WIDTH, "F"]), tensor("F0_curve", HALF, [1, "F2"]),
         tensor("N_pred", HALF, [1, "F2"]), tensor("x_source_0", HALF, [1, 1, "F2"]),
         tensor("x_source_1", HALF, [1, 1, "F2"]), tensor("style_timbre", HALF, [1, 128])],
        [tensor("x_pre", HALF, [1, 1, "S"])],
        initializer=[const("v_last", [3], np.int64),
                     const("v_repeat", [1, 1, 1, half_frame], np.int64),
                     const("v_flat", [1, 1, -1], np.int64), const("v_axis", [2], np.int64)])


def tail():
    """audio [1, 600 F] = 0.3 sin(2 pi x_pre)."""
    nodes = [
        helper.make_node("Mul", ["x_pre", "t_turn"], ["t_angle"]),
        helper.make_node("Sin", ["t_angle"], ["t_wave"]),
        helper.make_node("Mul", ["t_wave", "t_gain"], ["t_audio"]),
        helper.make_node("Reshape", ["t_audio", "t_flat"], ["audio"]),
    ]
    return helper.make_graph(
        nodes, "tail", [tensor("x_pre", FLOAT, [1, 1, "S"])], [tensor("audio", FLOAT, [1, "S"])],
        initializer=[const("t_turn", [2 * np.pi], np.float32), const("t_gain", [0.3], np.float32),
                     const("t_flat", [1, -1], np.int64)])


STAGES = [("KokoroAlbert", albert), ("KokoroPostAlbert", post_albert),
          ("KokoroAlignment", alignment), ("KokoroProsody_v2", prosody),
          ("KokoroNoise_v2", noise), ("KokoroVocoder", vocoder), ("KokoroTail_v2", tail)]


def g2pw_stand_in():
    """A whole g2pW bundle for the Mandarin folder; the store runs dictionary-only without the
    model's vocabulary files, so nothing runs it."""
    nodes = [helper.make_node("Identity", ["input_ids"], ["probs"])]
    return helper.make_graph(nodes, "g2pw", [tensor("input_ids", FLOAT, [1, 1])],
                             [tensor("probs", FLOAT, [1, 1])])


def write_voice(path, seed):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rows = np.random.default_rng(seed).standard_normal((510, 256)).astype("<f4") * 0.1
    with open(path, "wb") as out:
        out.write(rows.tobytes())


def repository(models, name):
    folder = os.path.join(models, "kokoro-82m-coreml", name)
    os.makedirs(folder, exist_ok=True)
    for bundle, graph in STAGES:
        save(folder, bundle, graph())
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary(), out, ensure_ascii=False)
    for seed, voice in enumerate(VOICES[name]):
        write_voice(os.path.join(folder, voice), seed)
    if name == "ANE-zh":
        save(os.path.join(folder, "g2pw"), "g2pw", g2pw_stand_in())


def main():
    models = sys.argv[1]
    for name in VOICES:
        repository(models, name)


if __name__ == "__main__":
    main()
