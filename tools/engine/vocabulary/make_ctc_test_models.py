"""Tiny CTC model folders for the keyword spotter's tests, with numpy and scipy references of the
log-probabilities they give.

    python3 tools/engine/vocabulary/make_ctc_test_models.py OUT

The pieces are "▁" (0) and the letters a to z (1 to 26); the blank is 27. The mel model keeps the
sample at the start of every 1276-sample frame as that frame's feature (188 frames a window); the
encoder scores the piece the rounded feature names with 8 and adds 0.3 sin(feature × (v + 1)) to
every piece v, so no two rows are alike. Two folders differ in everything the spotter reads by
declaration:

- logits: "audio" float32 [1, 240000], "mel_length" given, "ctc_head_raw_output" float32 [1, T, V];
- probabilities: "audio" float16 [240000], no "mel_length", "ctc_head_output" float16 [1, V, 1, T]
  holding the softmax.

A third folder, confident, is logits with a peak of 40 instead of 8: a wrong piece costs a frame
about as much as in a trained model, so the audio can overrule a vocabulary term that differs from
it in one letter.

Each folder holds vocab.json and a letter tokenizer.json. OUT/audio.f32 holds 480,000 samples;
OUT/<folder>/chunked.f32 and short.f32 (logits and probabilities) hold the references for the whole
audio (three overlapping windows) and its first 100,000 samples (one window, trimmed), as float32
rows of 28 values."""

import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper
from scipy.special import log_softmax, logsumexp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

WINDOW = 240000
HOP = 1276
FRAMES = 188
PIECES = 27
VALUES = PIECES + 1
BLANK = PIECES
OVERLAP = 32000
SAMPLE_RATE = 16000
FLT_MIN = np.finfo(np.float32).tiny


def mel_graph(half_audio, with_length):
    audio_type = TensorProto.FLOAT16 if half_audio else TensorProto.FLOAT
    audio_shape = [WINDOW] if half_audio else [1, WINDOW]
    nodes = [
        helper.make_node("Cast", ["audio"], ["audio_float"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["audio_float", "row_shape"], ["audio_row"]),
        helper.make_node("Slice", ["audio_row", "zero", "used", "one"], ["used_audio"]),
        helper.make_node("Reshape", ["used_audio", "frame_shape"], ["framed"]),
        helper.make_node("Slice", ["framed", "zero", "one", "two"], ["first_samples"]),
        helper.make_node("Reshape", ["first_samples", "feature_shape"],
                         ["melspectrogram_features"]),
    ]
    outputs = [tensor("melspectrogram_features", TensorProto.FLOAT, [1, 1, FRAMES])]
    initializers = [const("row_shape", [1, WINDOW], np.int64), const("zero", [0], np.int64),
                    const("one", [1], np.int64), const("two", [2], np.int64),
                    const("used", [FRAMES * HOP], np.int64),
                    const("frame_shape", [1, FRAMES, HOP], np.int64),
                    const("feature_shape", [1, 1, FRAMES], np.int64)]
    if with_length:
        nodes.append(helper.make_node("Identity", ["frame_count"], ["mel_length"]))
        initializers.append(const("frame_count", [FRAMES], np.int32))
        outputs.append(tensor("mel_length", TensorProto.INT32, [1]))
    return helper.make_graph(nodes, "mel", [tensor("audio", audio_type, audio_shape),
                                            tensor("audio_length", TensorProto.INT32, [1])],
                             outputs, initializer=initializers)


def encoder_graph(probabilities, peak):
    nodes = [
        helper.make_node("Reshape", ["melspectrogram_features", "column_shape"], ["feature"]),
        helper.make_node("Round", ["feature"], ["piece"]),
        helper.make_node("Equal", ["piece", "piece_ids"], ["is_piece"]),
        helper.make_node("Cast", ["is_piece"], ["one_hot"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["one_hot", "peak"], ["peaks"]),
        helper.make_node("Mul", ["feature", "frequencies"], ["phases"]),
        helper.make_node("Sin", ["phases"], ["waves"]),
        helper.make_node("Mul", ["waves", "ripple"], ["ripples"]),
        helper.make_node("Add", ["peaks", "ripples"], ["logits"]),
    ]
    initializers = [const("column_shape", [1, FRAMES, 1], np.int64),
                    const("piece_ids", np.arange(VALUES).reshape(1, 1, VALUES), np.float32),
                    const("frequencies", np.arange(1, VALUES + 1).reshape(1, 1, VALUES),
                          np.float32),
                    const("peak", [peak], np.float32), const("ripple", [0.3], np.float32)]
    if probabilities:
        nodes += [
            helper.make_node("Softmax", ["logits"], ["softmax"], axis=-1),
            helper.make_node("Cast", ["softmax"], ["softmax_half"], to=TensorProto.FLOAT16),
            helper.make_node("Transpose", ["softmax_half"], ["token_major"], perm=[0, 2, 1]),
            helper.make_node("Reshape", ["token_major", "output_shape"], ["ctc_head_output"]),
        ]
        initializers.append(const("output_shape", [1, VALUES, 1, FRAMES], np.int64))
        outputs = [tensor("ctc_head_output", TensorProto.FLOAT16, [1, VALUES, 1, FRAMES])]
    else:
        nodes.append(helper.make_node("Identity", ["logits"], ["ctc_head_raw_output"]))
        outputs = [tensor("ctc_head_raw_output", TensorProto.FLOAT, [1, FRAMES, VALUES])]
    inputs = [tensor("melspectrogram_features", TensorProto.FLOAT, [1, 1, FRAMES]),
              tensor("mel_length", TensorProto.INT32, [1]),
              tensor("input_1", TensorProto.FLOAT16, [1, 1, 1, 1])]
    return helper.make_graph(nodes, "encoder", inputs, outputs, initializer=initializers)


def window_rows(samples, half_audio, probabilities):
    """The rows the spotter should give for one window, computed apart from it with scipy."""
    count = min(WINDOW, len(samples))
    audio = np.zeros(WINDOW, dtype=np.float32)
    audio[:count] = samples[:count]
    if half_audio:
        audio = audio.astype(np.float16).astype(np.float32)
    feature = audio[: FRAMES * HOP : HOP][:, None]
    pieces = np.arange(VALUES, dtype=np.float32)[None, :]
    logits = ((np.round(feature) == pieces) * np.float32(8.0)
              + np.float32(0.3) * np.sin(feature * (pieces + 1))).astype(np.float32)
    if probabilities:
        p = np.exp(log_softmax(logits.astype(np.float64), axis=1)).astype(np.float16)
        logits = np.log(np.maximum(p.astype(np.float32), FLT_MIN))
    rows = log_softmax(logits.astype(np.float64), axis=1)
    if count < WINDOW:
        valid = int(np.ceil(count / (WINDOW / len(rows))))
        rows = rows[: 1 if valid <= 0 else min(len(rows), valid)]
    return rows, count / len(rows) / SAMPLE_RATE


def chunked_rows(samples, half_audio, probabilities):
    stride = WINDOW - OVERLAP
    windows = []
    start = 0
    while start < len(samples):
        windows.append(samples[start:min(start + WINDOW, len(samples))])
        if start + WINDOW >= len(samples):
            break
        start += stride
    results = [window_rows(w, half_audio, probabilities) for w in windows]
    overlap = int((OVERLAP / SAMPLE_RATE) / results[0][1])
    out = list(results[0][0])
    for rows, _ in results[1:]:
        k = min(len(out), overlap)
        n = min(len(rows), k)
        for i in range(n):
            at = len(out) - n + i
            out[at] = logsumexp(np.stack([out[at], rows[i]]), axis=0) - np.log(2.0)
        out.extend(rows[k:])
    return np.array(out)


def test_audio():
    """Pieces in runs of one frame, the blank elsewhere, each sample off its piece by up to 0.3."""
    rng = np.random.default_rng(3)
    frames = -(-2 * WINDOW // HOP)
    per_frame = np.where(rng.random(frames) < 0.3, rng.integers(0, PIECES, frames), BLANK)
    samples = np.repeat(per_frame, HOP)[: 2 * WINDOW].astype(np.float32)
    return samples + rng.uniform(-0.3, 0.3, samples.shape).astype(np.float32)


def write_folder(folder, half_audio, probabilities, samples, peak=8.0, references=True):
    os.makedirs(folder, exist_ok=True)
    save(folder, "MelSpectrogram", mel_graph(half_audio, with_length=not half_audio))
    save(folder, "AudioEncoder", encoder_graph(probabilities, peak))
    pieces = ["\u2581"] + [chr(ord("a") + i) for i in range(26)]
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump({str(i): p for i, p in enumerate(pieces)}, out, ensure_ascii=False)
    tokenizer = {"model": {"type": "BPE", "vocab": {p: i for i, p in enumerate(pieces)},
                           "merges": []}}
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(tokenizer, out, ensure_ascii=False)
    if not references:
        return
    chunked_rows(samples, half_audio, probabilities).astype(np.float32).tofile(
        os.path.join(folder, "chunked.f32"))
    window_rows(samples[:100000], half_audio, probabilities)[0].astype(np.float32).tofile(
        os.path.join(folder, "short.f32"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    samples = test_audio()
    samples.tofile(os.path.join(out, "audio.f32"))
    write_folder(os.path.join(out, "logits"), half_audio=False, probabilities=False,
                 samples=samples)
    write_folder(os.path.join(out, "probabilities"), half_audio=True, probabilities=True,
                 samples=samples)
    write_folder(os.path.join(out, "confident"), half_audio=False, probabilities=False,
                 samples=samples, peak=40.0, references=False)


if __name__ == "__main__":
    main()
