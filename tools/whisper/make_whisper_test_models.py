#!/usr/bin/python3
"""Makes a tiny Whisper-shaped model folder for the engine's tests.

Usage: make_whisper_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER gets MelSpectrogram.mlmodelc, AudioEncoder.mlmodelc, TextDecoder.mlmodelc and
TextDecoderContextPrefill.mlmodelc with the engine's feature names, shapes and types, over the
test vocabulary of whisper/decoding/testing (20 text pieces, the special tokens from id 20 on,
timestamps from id 31, 1532 ids):

  log-mel   the real front end: reflect padding of 200, Hann window 400, hop 160, power
            spectrum, Slaney mel filter bank of 80 bands, log10 floored at 1e-10, at most 8
            below the maximum, (x + 4) / 4; 480000 samples in, [1, 80, 1, 3000] float16 out
  encoder   a projection: every element of [1, 4, 1, 1500] float16 is the log-mel's largest value
  decoder   logits [1, 1, 1532] float16 from a table of the cache position: "hello world" ending
            on the 2 s timestamp when the encoder's mean is above -0.5 (sound: silence stays at
            -1.5, the log of the floor), the end token at
            once otherwise (silence); the marker id 0 whenever the cache length, the update slot
            and the open positions of the padding mask disagree. Cache updates [1, 4, 1, 1] hold
            the input token; the alignment row [1, 1500] puts weight 1 at frame 25 × position
  prefill   key and value caches [1, 4, 1, 3] of start of transcript, language, task

Needs Debian's python3-onnx and python3-numpy.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
SAMPLES, N_FFT, HOP, MELS, FRAMES = 480000, 400, 160, 80, 3000
EMBED, POSITIONS, ENCODED = 4, 224, 1500
VOCAB = 1532
END, START, TRANSLATE, TRANSCRIBE = 20, 21, 26, 27
HELLO, WORLD, FOX = 1, 2, 7
TIME_BEGIN = 31


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def save(folder, name, graph):
    path = os.path.join(folder, name + ".mlmodelc")
    os.makedirs(path, exist_ok=True)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-whisper-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    description = {"metadata": {"author": "Sayl tests", "description": "Tiny Whisper " + name,
                                "license": "MIT", "version": "1.0"}}
    with open(os.path.join(path, "coremldata.bin"), "w") as out:
        json.dump(description, out, indent=2)


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    f_sp, min_log_hz = 200.0 / 3, 1000.0
    logstep = np.log(6.4) / 27.0
    return np.where(f >= min_log_hz, min_log_hz / f_sp + np.log(np.maximum(f, 1e-30) / min_log_hz)
                    / logstep, f / f_sp)


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    f_sp, min_log_hz = 200.0 / 3, 1000.0
    logstep = np.log(6.4) / 27.0
    min_log_mel = min_log_hz / f_sp
    return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), f_sp * m)


def mel_filters(mels=MELS):
    bins = np.arange(N_FFT // 2 + 1) * 16000 / N_FFT
    edges = mel_to_hz(np.linspace(hz_to_mel(0), hz_to_mel(8000), mels + 2))
    weights = np.zeros((mels, bins.size))
    for m in range(mels):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rising = (bins - left) / (centre - left)
        falling = (right - bins) / (right - centre)
        weights[m] = np.maximum(0, np.minimum(rising, falling)) * 2.0 / (right - left)
    return weights


def mel_graph(mels=MELS):
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N_FFT) / N_FFT)
    k = np.arange(N_FFT // 2 + 1)[:, None]
    n = np.arange(N_FFT)[None, :]
    real = np.cos(2 * np.pi * k * n / N_FFT) * window
    imag = -np.sin(2 * np.pi * k * n / N_FFT) * window
    kernels = np.concatenate([real, imag])[:, None, :].astype(np.float32)
    nodes = [
        helper.make_node("Reshape", ["audio", "mel_row"], ["mel_signal"]),
        helper.make_node("Pad", ["mel_signal", "mel_pads"], ["mel_padded"], mode="reflect"),
        helper.make_node("Conv", ["mel_padded", "mel_dft"], ["mel_spectrum"], strides=[HOP]),
        helper.make_node("Mul", ["mel_spectrum", "mel_spectrum"], ["mel_squares"]),
        helper.make_node("Split", ["mel_squares"], ["mel_re2", "mel_im2"], axis=1),
        helper.make_node("Add", ["mel_re2", "mel_im2"], ["mel_power"]),
        helper.make_node("Slice", ["mel_power", "mel_frame_start", "mel_frame_end", "mel_frame_axis"],
                         ["mel_power_frames"]),
        helper.make_node("MatMul", ["mel_bank", "mel_power_frames"], ["mel_bands"]),
        helper.make_node("Max", ["mel_bands", "mel_floor"], ["mel_floored"]),
        helper.make_node("Log", ["mel_floored"], ["mel_ln"]),
        helper.make_node("Div", ["mel_ln", "mel_ln10"], ["mel_log10"]),
        helper.make_node("ReduceMax", ["mel_log10"], ["mel_peak"], keepdims=0),
        helper.make_node("Sub", ["mel_peak", "mel_eight"], ["mel_lowest"]),
        helper.make_node("Max", ["mel_log10", "mel_lowest"], ["mel_clamped"]),
        helper.make_node("Add", ["mel_clamped", "mel_four"], ["mel_shifted"]),
        helper.make_node("Div", ["mel_shifted", "mel_four"], ["mel_scaled"]),
        helper.make_node("Reshape", ["mel_scaled", "mel_out_shape"], ["mel_out32"]),
        helper.make_node("Cast", ["mel_out32"], ["melspectrogram_features"], to=TensorProto.FLOAT16),
    ]
    initializers = [
        const("mel_row", [1, 1, SAMPLES], np.int64),
        const("mel_pads", [0, 0, N_FFT // 2, 0, 0, N_FFT // 2], np.int64),
        numpy_helper.from_array(kernels, "mel_dft"),
        const("mel_frame_start", [0], np.int64),
        const("mel_frame_end", [FRAMES], np.int64),
        const("mel_frame_axis", [2], np.int64),
        numpy_helper.from_array(mel_filters(mels).astype(np.float32), "mel_bank"),
        const("mel_floor", 1e-10, np.float32),
        const("mel_ln10", np.log(10.0), np.float32),
        const("mel_eight", 8.0, np.float32),
        const("mel_four", 4.0, np.float32),
        const("mel_out_shape", [1, mels, 1, FRAMES], np.int64),
    ]
    return helper.make_graph(nodes, "mel", [tensor("audio", TensorProto.FLOAT, [SAMPLES])],
                             [tensor("melspectrogram_features", TensorProto.FLOAT16,
                                     [1, mels, 1, FRAMES])], initializers)


def encoder_graph(mels=MELS):
    nodes = [
        helper.make_node("Cast", ["melspectrogram_features"], ["enc_mel32"], to=TensorProto.FLOAT),
        helper.make_node("ReduceMax", ["enc_mel32"], ["enc_loudest"], keepdims=0),
        helper.make_node("Expand", ["enc_loudest", "enc_shape"], ["enc_out32"]),
        helper.make_node("Cast", ["enc_out32"], ["encoder_output_embeds"], to=TensorProto.FLOAT16),
    ]
    return helper.make_graph(
        nodes, "encoder",
        [tensor("melspectrogram_features", TensorProto.FLOAT16, [1, mels, 1, FRAMES])],
        [tensor("encoder_output_embeds", TensorProto.FLOAT16, [1, EMBED, 1, ENCODED])],
        [const("enc_shape", [1, EMBED, 1, ENCODED], np.int64)])


def decoder_tables(end=END, text=(HELLO, WORLD), time_begin=TIME_BEGIN, filler=FOX, prompt=3,
                   detected=None):
    """What the decoder answers at each cache position, for sound and for silence. The prompt's
    positions answer `filler` (ignored: the prompt is forced), or at position 0 `detected`, the
    language the start token alone calls for. Sound then reads the text tokens and the 2 s
    timestamp; both end with the end token."""
    speech = np.full(POSITIONS, end, dtype=np.int64)
    speech[:prompt] = filler
    speech[prompt:prompt + len(text)] = text
    speech[prompt + len(text)] = time_begin + 100
    silence = np.full(POSITIONS, end, dtype=np.int64)
    silence[:prompt] = filler
    if detected is not None:
        speech[0] = silence[0] = detected
    return speech, silence


def decoder_graph(vocab=VOCAB, tables=None):
    speech, silence = tables if tables is not None else decoder_tables()
    nodes = [
        helper.make_node("Cast", ["cache_length"], ["dec_length"], to=TensorProto.INT64),
        helper.make_node("Reshape", ["dec_length", "dec_scalar"], ["dec_position"]),
        # Which slot the update mask names and how many positions the padding mask opens.
        helper.make_node("ArgMax", ["kv_cache_update_mask"], ["dec_slot2"], axis=1, keepdims=0),
        helper.make_node("Reshape", ["dec_slot2", "dec_scalar"], ["dec_slot"]),
        helper.make_node("Cast", ["decoder_key_padding_mask"], ["dec_padding32"], to=TensorProto.FLOAT),
        helper.make_node("Equal", ["dec_padding32", "dec_zero32"], ["dec_open_bool"]),
        helper.make_node("Cast", ["dec_open_bool"], ["dec_open"], to=TensorProto.INT64),
        helper.make_node("ReduceSum", ["dec_open"], ["dec_open_count"], keepdims=0),
        helper.make_node("Sub", ["dec_open_count", "dec_one"], ["dec_last_open"]),
        helper.make_node("Equal", ["dec_slot", "dec_position"], ["dec_slot_ok"]),
        helper.make_node("Equal", ["dec_last_open", "dec_position"], ["dec_open_ok"]),
        helper.make_node("And", ["dec_slot_ok", "dec_open_ok"], ["dec_consistent"]),
        # Sound or silence from the encoder.
        helper.make_node("Cast", ["encoder_output_embeds"], ["dec_audio32"], to=TensorProto.FLOAT),
        helper.make_node("ReduceMean", ["dec_audio32"], ["dec_audio"], keepdims=0),
        helper.make_node("Greater", ["dec_audio", "dec_threshold"], ["dec_sound"]),
        helper.make_node("Gather", ["dec_speech_table", "dec_position"], ["dec_speech_word"]),
        helper.make_node("Gather", ["dec_silence_table", "dec_position"], ["dec_silence_word"]),
        helper.make_node("Where", ["dec_sound", "dec_speech_word", "dec_silence_word"], ["dec_word"]),
        helper.make_node("Where", ["dec_consistent", "dec_word", "dec_marker"], ["dec_choice"]),
        helper.make_node("OneHot", ["dec_choice", "dec_depth", "dec_values"], ["dec_hot"]),
        helper.make_node("Reshape", ["dec_hot", "dec_logits_shape"], ["dec_logits32"]),
        # The inputs the table does not read still feed the graph.
        helper.make_node("Cast", ["key_cache"], ["dec_key32"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["value_cache"], ["dec_value32"], to=TensorProto.FLOAT),
        helper.make_node("ReduceSum", ["dec_key32"], ["dec_key_sum"], keepdims=0),
        helper.make_node("ReduceSum", ["dec_value32"], ["dec_value_sum"], keepdims=0),
        helper.make_node("Add", ["dec_key_sum", "dec_value_sum"], ["dec_cache_sum"]),
        helper.make_node("Mul", ["dec_cache_sum", "dec_zero32"], ["dec_unused"]),
        helper.make_node("Add", ["dec_logits32", "dec_unused"], ["dec_logits_used"]),
        helper.make_node("Cast", ["dec_logits_used"], ["logits"], to=TensorProto.FLOAT16),
        helper.make_node("Cast", ["input_ids"], ["dec_id32"], to=TensorProto.FLOAT),
        helper.make_node("Expand", ["dec_id32", "dec_update_shape"], ["dec_update32"]),
        helper.make_node("Cast", ["dec_update32"], ["key_cache_updates"], to=TensorProto.FLOAT16),
        helper.make_node("Cast", ["dec_update32"], ["value_cache_updates"], to=TensorProto.FLOAT16),
        helper.make_node("Mul", ["dec_position", "dec_frames_per_position"], ["dec_frame"]),
        helper.make_node("OneHot", ["dec_frame", "dec_frame_depth", "dec_values"], ["dec_align1"]),
        helper.make_node("Reshape", ["dec_align1", "dec_align_shape"], ["dec_align32"]),
        helper.make_node("Cast", ["dec_align32"], ["alignment_heads_weights"], to=TensorProto.FLOAT16),
    ]
    initializers = [
        const("dec_scalar", [1], np.int64),
        const("dec_zero32", 0.0, np.float32),
        const("dec_one", 1, np.int64),
        const("dec_threshold", -0.5, np.float32),
        numpy_helper.from_array(speech, "dec_speech_table"),
        numpy_helper.from_array(silence, "dec_silence_table"),
        const("dec_marker", 0, np.int64),
        const("dec_depth", vocab, np.int64),
        const("dec_values", [0.0, 10.0], np.float32),
        const("dec_logits_shape", [1, 1, vocab], np.int64),
        const("dec_update_shape", [1, EMBED, 1, 1], np.int64),
        const("dec_frames_per_position", 25, np.int64),
        const("dec_frame_depth", ENCODED, np.int64),
        const("dec_align_shape", [1, ENCODED], np.int64),
    ]
    inputs = [
        tensor("input_ids", TensorProto.INT32, [1]),
        tensor("cache_length", TensorProto.INT32, [1]),
        tensor("key_cache", TensorProto.FLOAT16, [1, EMBED, 1, POSITIONS]),
        tensor("value_cache", TensorProto.FLOAT16, [1, EMBED, 1, POSITIONS]),
        tensor("kv_cache_update_mask", TensorProto.INT32, [1, POSITIONS]),
        tensor("encoder_output_embeds", TensorProto.FLOAT16, [1, EMBED, 1, ENCODED]),
        tensor("decoder_key_padding_mask", TensorProto.FLOAT16, [1, POSITIONS]),
    ]
    outputs = [
        tensor("logits", TensorProto.FLOAT16, [1, 1, vocab]),
        tensor("key_cache_updates", TensorProto.FLOAT16, [1, EMBED, 1, 1]),
        tensor("value_cache_updates", TensorProto.FLOAT16, [1, EMBED, 1, 1]),
        tensor("alignment_heads_weights", TensorProto.FLOAT16, [1, ENCODED]),
    ]
    return helper.make_graph(nodes, "decoder", inputs, outputs, initializers)


def prefill_graph(start=START, translate=TRANSLATE, transcribe=TRANSCRIBE):
    nodes = [
        helper.make_node("Cast", ["language"], ["pre_language"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["task"], ["pre_task"], to=TensorProto.FLOAT),
        helper.make_node("Equal", ["pre_task", "pre_one"], ["pre_translating"]),
        helper.make_node("Where", ["pre_translating", "pre_translate", "pre_transcribe"],
                         ["pre_task_token"]),
        helper.make_node("Concat", ["pre_start", "pre_language", "pre_task_token"], ["pre_tokens"],
                         axis=0),
        helper.make_node("Reshape", ["pre_tokens", "pre_row"], ["pre_row_tokens"]),
        helper.make_node("Expand", ["pre_row_tokens", "pre_shape"], ["pre_cache32"]),
        helper.make_node("Cast", ["pre_cache32"], ["key_cache_prefill"], to=TensorProto.FLOAT16),
        helper.make_node("Cast", ["pre_cache32"], ["value_cache_prefill"], to=TensorProto.FLOAT16),
    ]
    initializers = [
        const("pre_one", [1.0], np.float32),
        const("pre_translate", [float(translate)], np.float32),
        const("pre_transcribe", [float(transcribe)], np.float32),
        const("pre_start", [float(start)], np.float32),
        const("pre_row", [1, 1, 1, 3], np.int64),
        const("pre_shape", [1, EMBED, 1, 3], np.int64),
    ]
    return helper.make_graph(
        nodes, "prefill",
        [tensor("task", TensorProto.INT32, [1]), tensor("language", TensorProto.INT32, [1])],
        [tensor("key_cache_prefill", TensorProto.FLOAT16, [1, EMBED, 1, 3]),
         tensor("value_cache_prefill", TensorProto.FLOAT16, [1, EMBED, 1, 3])], initializers)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save(folder, "MelSpectrogram", mel_graph())
    save(folder, "AudioEncoder", encoder_graph())
    save(folder, "TextDecoder", decoder_graph())
    save(folder, "TextDecoderContextPrefill", prefill_graph())


if __name__ == "__main__":
    main()
