"""Tiny ONNX stand-ins for the diarizer's two networks, and sox-made test audio they can hear.

    python3 tools/engine/diarization/make_diarizer_test_models.py OUT

Both models listen for two voices, a 300 Hz tone and a 700 Hz tone, through a convolution with
cosine and sine kernels of 1024 samples every 270 samples (one segmentation frame):

- OUT/pyannote_segmentation.mlmodelc: "audio" float32 [1, 1, 160000] -> "segments" float32
  [1, 589, 7], per frame the powerset classes {}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, where a
  voice is present once its tone's amplitude passes 0.1;
- OUT/wespeaker_v2.mlmodelc: "waveform" float32 [3, 160000], "mask" float32 [3, 589] ->
  "embedding" float32 [3, 256], per row the axis (0 for the low voice, 1 for the high one) of the
  tone that carries most energy in the masked frames.

OUT/tones.f32 holds 26 s of 16 kHz float32 samples made with sox: the low voice over 0.5-4.5,
10-14 and 16-18 s, the high voice over 5-9.5, 14.5-18 and 20.5-24.5 s (both over 16-18 s)."""

import os
import subprocess
import sys
import tempfile

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offline"))
from tiny_onnx import const, save, tensor  # noqa: E402

RATE = 16000
WINDOW = 160000
FRAMES = 589
STEP = 270
KERNEL = 1024
LOW, HIGH = 300.0, 700.0
TURNS = {LOW: [(0.5, 4.5), (10.0, 14.0), (16.0, 18.0)],
         HIGH: [(5.0, 9.5), (14.5, 18.0), (20.5, 24.5)]}
SECONDS = 26.0


def tone_kernels():
    """[4, 1, KERNEL]: cosine and sine of each voice's tone, scaled so that a tone of amplitude
    A gives A^2 as the sum of its two squared outputs."""
    t = np.arange(KERNEL) / RATE
    rows = []
    for frequency in (LOW, HIGH):
        rows.append(np.cos(2 * np.pi * frequency * t))
        rows.append(np.sin(2 * np.pi * frequency * t))
    return (np.array(rows, dtype=np.float32) * (2.0 / KERNEL))[:, None, :]


def tone_energy_nodes(prefix, audio, batch):
    """Nodes from `audio` [batch, 1, WINDOW] to PREFIX_energy [batch, 2, FRAMES]: per frame the
    squared amplitude of each tone, the kernel centred on the middle of the frame."""
    nodes = [
        helper.make_node("Pad", [audio, prefix + "_pads"], [prefix + "_padded"]),
        helper.make_node("Conv", [prefix + "_padded", prefix + "_kernels"], [prefix + "_parts"],
                         strides=[STEP]),
        helper.make_node("Slice", [prefix + "_parts", "zero", "frames", "two"],
                         [prefix + "_framed"]),
        helper.make_node("Mul", [prefix + "_framed", prefix + "_framed"], [prefix + "_squares"]),
        helper.make_node("Reshape", [prefix + "_squares", prefix + "_pairs_shape"],
                         [prefix + "_pairs"]),
        helper.make_node("ReduceSum", [prefix + "_pairs", "two"], [prefix + "_energy"],
                         keepdims=0),
    ]
    lead = KERNEL // 2 - STEP // 2
    initializers = [
        const(prefix + "_pads", [0, 0, lead, 0, 0, KERNEL], np.int64),
        const(prefix + "_kernels", tone_kernels(), np.float32),
        const(prefix + "_pairs_shape", [batch, 2, 2, FRAMES], np.int64),
    ]
    return nodes, initializers


def shared_constants():
    return [const("zero", [0], np.int64), const("one", [1], np.int64),
            const("two", [2], np.int64), const("frames", [FRAMES], np.int64)]


def segmentation_graph():
    nodes, initializers = tone_energy_nodes("seg", "audio", 1)
    # A voice is present where its squared amplitude passes 0.01 (amplitude 0.1), sharply.
    nodes += [
        helper.make_node("Sub", ["seg_energy", "presence_threshold"], ["seg_margin"]),
        helper.make_node("Mul", ["seg_margin", "presence_sharpness"], ["seg_scaled"]),
        helper.make_node("Sigmoid", ["seg_scaled"], ["present"]),
        helper.make_node("Slice", ["present", "zero", "one", "one"], ["first"]),
        helper.make_node("Slice", ["present", "one", "two", "one"], ["second"]),
        helper.make_node("Sub", ["unit", "first"], ["no_first"]),
        helper.make_node("Sub", ["unit", "second"], ["no_second"]),
        helper.make_node("Mul", ["no_first", "no_second"], ["class_none"]),
        helper.make_node("Mul", ["first", "no_second"], ["class_first"]),
        helper.make_node("Mul", ["no_first", "second"], ["class_second"]),
        helper.make_node("Mul", ["first", "second"], ["class_both"]),
        helper.make_node("Sub", ["class_none", "class_none"], ["class_zero"]),
        helper.make_node("Sub", ["class_zero", "unit"], ["class_never"]),
        helper.make_node("Concat", ["class_none", "class_first", "class_second", "class_never",
                                    "class_both", "class_never", "class_never"], ["by_class"],
                         axis=1),
        helper.make_node("Transpose", ["by_class"], ["segments"], perm=[0, 2, 1]),
    ]
    initializers += shared_constants() + [
        const("presence_threshold", 0.01, np.float32),
        const("presence_sharpness", 2000.0, np.float32),
        const("unit", 1.0, np.float32),
    ]
    return helper.make_graph(nodes, "segmentation",
                             [tensor("audio", TensorProto.FLOAT, [1, 1, WINDOW])],
                             [tensor("segments", TensorProto.FLOAT, [1, FRAMES, 7])],
                             initializer=initializers)


def embedding_graph():
    nodes = [helper.make_node("Reshape", ["waveform", "batch_shape"], ["batched"])]
    energy_nodes, initializers = tone_energy_nodes("emb", "batched", 3)
    nodes += energy_nodes
    nodes += [
        helper.make_node("Reshape", ["mask", "mask_shape"], ["mask_rows"]),
        helper.make_node("Mul", ["emb_energy", "mask_rows"], ["masked"]),
        helper.make_node("ReduceSum", ["masked", "two"], ["per_tone"], keepdims=0),
        helper.make_node("ReduceSum", ["per_tone", "one"], ["total"], keepdims=1),
        helper.make_node("Add", ["total", "tiny"], ["total_safe"]),
        helper.make_node("Div", ["per_tone", "total_safe"], ["shares"]),
        helper.make_node("Mul", ["shares", "decisiveness"], ["share_logits"]),
        helper.make_node("Softmax", ["share_logits"], ["choice"], axis=1),
        helper.make_node("MatMul", ["choice", "axes"], ["embedding"]),
    ]
    axes = np.zeros((2, 256), dtype=np.float32)
    axes[0, 0] = axes[1, 1] = 1.0
    initializers += shared_constants() + [
        const("batch_shape", [3, 1, WINDOW], np.int64),
        const("mask_shape", [3, 1, FRAMES], np.int64),
        const("tiny", 1e-9, np.float32),
        const("decisiveness", 50.0, np.float32),
        const("axes", axes, np.float32),
    ]
    return helper.make_graph(nodes, "embedding",
                             [tensor("waveform", TensorProto.FLOAT, [3, WINDOW]),
                              tensor("mask", TensorProto.FLOAT, [3, FRAMES])],
                             [tensor("embedding", TensorProto.FLOAT, [3, 256])],
                             initializer=initializers)


def sox(*arguments):
    subprocess.run(["sox", *arguments], check=True)


def voice_track(folder, frequency):
    """One voice's track: silence and the tone (amplitude 0.4) in turn, as raw float32."""
    raw = ["-r", str(RATE), "-c", "1", "-b", "32", "-e", "floating-point", "-t", "raw"]
    pieces = []
    at = 0.0
    for index, (start, end) in enumerate(TURNS[frequency] + [(SECONDS, SECONDS)]):
        if start > at:
            pieces.append(os.path.join(folder, "%d-%d-quiet.f32" % (frequency, index)))
            sox("-n", *raw, pieces[-1], "trim", "0", "%.3f" % (start - at))
        if end > start:
            pieces.append(os.path.join(folder, "%d-%d-tone.f32" % (frequency, index)))
            sox("-n", *raw, pieces[-1], "synth", "%.3f" % (end - start), "sine", str(frequency),
                "vol", "0.4")
        at = end
    track = os.path.join(folder, "%d.f32" % frequency)
    sox(*[part for piece in pieces for part in (*raw, piece)], *raw, track)
    return raw, track


def write_tones(out):
    with tempfile.TemporaryDirectory() as folder:
        raw, low = voice_track(folder, LOW)
        _, high = voice_track(folder, HIGH)
        # Mixed at full volume each: sox would otherwise halve both.
        sox("-m", "-v", "1", *raw, low, "-v", "1", *raw, high, *raw,
            os.path.join(out, "tones.f32"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(out, "pyannote_segmentation", segmentation_graph())
    save(out, "wespeaker_v2", embedding_graph())
    write_tones(out)


if __name__ == "__main__":
    main()
