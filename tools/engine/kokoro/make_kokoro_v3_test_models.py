"""Makes the Kokoro v3 test folders and references.

usage: make_kokoro_v3_test_models.py OUTPUT_FOLDER

OUTPUT_FOLDER/v3/base, fast, decoder: a tiny v3 package with the real feature names, element
types and layouts. The base stages are packages (Name.mlpackage: Manifest.json, model.onnx),
except KokoroProsody_v2 and KokoroTail_v2, which are compiled (Name.mlmodelc: coremldata.bin,
model.onnx), as the hub holds them. fast/ holds the Albert buckets 32 and 64, the source
generator and native-source.json; decoder/ the decoder buckets 120 and 200; all packages.
OUTPUT_FOLDER/v3/vocab.json: the letters a..z as the ids 1..26, padded to the 1416 bytes the
engine requires of an English vocabulary.
fast_ref/ and fast_ref_column/ are fast folders whose generator takes "ref_s", the masks and the
"weights_x10"/"weights_x60" inputs (shaped [1, 1, L], answering "waveform", and [1, L, 1],
answering "audio").

The models compute simple, checkable things: every Albert gives bert_dur = the token ids on all
768 channels; PostAlbert's duration is the mean of bert_dur over the channels divided by the
speed (so token id k lasts k frames at speed 1); Prosody's F0 is 200 Hz on all 2 m frames; the
decoders, generators, vocoder and tail spread their inputs to 600 samples per frame.

OUTPUT_FOLDER/native/: native-source.json with Hann-windowed DFT bases, F0 curves, and for each
the harmonic source of a float32 numpy transcription of the native computation
(harmonic_<name>.f32) and an STFT of that waveform by the transform's definition (n_fft 20,
hop 5, centred, replicate padding, periodic Hann window) in float64 (stft_<name>.f32: 11 bins
of magnitudes, then 11 of phases). All .f32 files are raw little-endian float32.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
F16 = TensorProto.FLOAT16
F32 = TensorProto.FLOAT
I32 = TensorProto.INT32


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def node(op, inputs, outputs, **attributes):
    return helper.make_node(op, inputs, outputs, **attributes)


def save(folder, name, nodes, inputs, outputs, initializers, compiled=False):
    path = os.path.join(folder, name + (".mlmodelc" if compiled else ".mlpackage"))
    os.makedirs(path, exist_ok=True)
    graph = helper.make_graph(nodes, name, inputs, outputs, initializer=initializers)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sayl-test-models")
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(path, "model.onnx"))
    metadata = {"author": "Sayl tests", "description": "Tiny " + name, "license": "MIT",
                "version": "1.0"}
    manifest = "coremldata.bin" if compiled else "Manifest.json"
    with open(os.path.join(path, manifest), "w") as out:
        json.dump({"metadata": metadata}, out, indent=2)


def albert(folder, name, length):
    """bert_dur [1, n, 768] = the ids (times the mask) on every channel."""
    nodes = [node("Mul", ["input_ids", "attention_mask"], ["masked"]),
             node("Cast", ["masked"], ["ids_f"], to=F32),
             node("Unsqueeze", ["ids_f", "axis2"], ["ids_3"]),
             node("Mul", ["ids_3", "channels"], ["bert_dur"])]
    save(folder, name, nodes,
         [tensor("input_ids", I32, [1, length]), tensor("attention_mask", I32, [1, length])],
         [tensor("bert_dur", F32, [1, length, 768])],
         [const("axis2", [2], np.int64), const("channels", np.ones(768), np.float32)])


def post_albert(folder):
    nodes = [node("Cast", ["bert_dur"], ["bert_f"], to=F32),
             node("ReduceMean", ["bert_f"], ["mean"], axes=[2], keepdims=0),
             node("Cast", ["speed"], ["speed_f"], to=F32),
             node("Div", ["mean", "speed_f"], ["duration"]),
             node("Unsqueeze", ["duration", "axis2"], ["dur_3"]),
             node("Mul", ["dur_3", "eight"], ["d"]),
             node("Transpose", ["d"], ["t_en"], perm=[0, 2, 1])]
    save(folder, "KokoroPostAlbert", nodes,
         [tensor("bert_dur", F16, [1, "n", 768]), tensor("input_ids", I32, [1, "n"]),
          tensor("attention_mask", I32, [1, "n"]), tensor("style_s", F16, [1, 128]),
          tensor("speed", F16, [1])],
         [tensor("duration", F32, [1, "n"]), tensor("d", F32, [1, "n", 8]),
          tensor("t_en", F32, [1, 8, "n"])],
         [const("axis2", [2], np.int64), const("eight", np.ones(8), np.float32)])


def alignment(folder):
    nodes = [node("Cast", ["pred_dur"], ["dur64"], to=TensorProto.INT64),
             node("ReduceSum", ["dur64"], ["frames"], keepdims=1),
             node("Reshape", ["frames", "c_one_shape"], ["frames1"]),
             node("Concat", ["c_one", "c_eight", "frames1"], ["shape"], axis=0),
             node("ConstantOfShape", ["shape"], ["asr"],
                  value=helper.make_tensor("v", F32, [1], [0.25])),
             node("ConstantOfShape", ["shape"], ["en"],
                  value=helper.make_tensor("w", F32, [1], [0.5]))]
    save(folder, "KokoroAlignment", nodes,
         [tensor("pred_dur", I32, [1, "n"]), tensor("d", F16, [1, "n", 8]),
          tensor("t_en", F16, [1, 8, "n"])],
         [tensor("asr", F32, [1, 8, "m"]), tensor("en", F32, [1, 8, "m"])],
         [const("c_one", [1], np.int64), const("c_eight", [8], np.int64),
          const("c_one_shape", [1], np.int64)])


def prosody(folder):
    nodes = [node("Shape", ["en"], ["shape"]),
             node("Slice", ["shape", "c_two", "c_three"], ["frames"]),
             node("Mul", ["frames", "c_two"], ["doubled"]),
             node("Concat", ["c_one", "doubled"], ["out_shape"], axis=0),
             node("ConstantOfShape", ["out_shape"], ["F0"],
                  value=helper.make_tensor("v", F32, [1], [200.0])),
             node("ConstantOfShape", ["out_shape"], ["N"],
                  value=helper.make_tensor("w", F32, [1], [0.0]))]
    save(folder, "KokoroProsody_v2", nodes,
         [tensor("en", F16, [1, 8, "m"]), tensor("style_s", F16, [1, 128])],
         [tensor("F0", F32, [1, "f"]), tensor("N", F32, [1, "f"])],
         [const("c_one", [1], np.int64), const("c_two", [2], np.int64),
          const("c_three", [3], np.int64)], compiled=True)


def noise(folder):
    nodes = [node("Unsqueeze", ["F0_curve", "axis1"], ["f3"]),
             node("Mul", ["f3", "small"], ["x_source_0"]),
             node("Mul", ["f3", "small"], ["x_source_1"])]
    save(folder, "KokoroNoise_v2", nodes,
         [tensor("F0_curve", F32, [1, "f"]), tensor("style_timbre", F32, [1, 128])],
         [tensor("x_source_0", F32, [1, 1, "f"]), tensor("x_source_1", F32, [1, 1, "f"])],
         [const("axis1", [1], np.int64), const("small", [0.001], np.float32)])


def vocoder(folder):
    """x_pre [1, 600, m] = the mean of asr over its channels, on 600 rows."""
    nodes = [node("Cast", ["asr"], ["asr_f"], to=F32),
             node("ReduceMean", ["asr_f"], ["mean"], axes=[1], keepdims=1),
             node("Expand", ["mean", "rows"], ["x_pre"])]
    save(folder, "KokoroVocoder", nodes,
         [tensor("asr", F16, [1, 8, "m"]), tensor("F0_curve", F16, [1, "f"]),
          tensor("N_pred", F16, [1, "f"]), tensor("style_timbre", F16, [1, 128]),
          tensor("x_source_0", F16, [1, 1, "f"]), tensor("x_source_1", F16, [1, 1, "f"])],
         [tensor("x_pre", F32, [1, 600, "m"])],
         [const("rows", [1, 600, 1], np.int64)])


def tail(folder):
    nodes = [node("Transpose", ["x_pre"], ["t"], perm=[0, 2, 1]),
             node("Reshape", ["t", "flat"], ["audio"])]
    save(folder, "KokoroTail_v2", nodes, [tensor("x_pre", F32, [1, "c", "l"])],
         [tensor("audio", F32, [1, "s"])], [const("flat", [1, -1], np.int64)], compiled=True)


def decoder(folder, frames):
    """features [1, 4, 2 H] (Float16) = F0 / 1000 on four rows."""
    nodes = [node("Cast", ["F0_curve"], ["f0"], to=F32),
             node("Unsqueeze", ["f0", "axis1"], ["f3"]),
             node("Mul", ["f3", "small"], ["scaled"]),
             node("Expand", ["scaled", "rows"], ["features32"]),
             node("Cast", ["features32"], ["features"], to=F16)]
    save(folder, "KokoroDecoderPre_%d" % frames, nodes,
         [tensor("asr", F16, [1, 8, frames]), tensor("F0_curve", F16, [1, 2 * frames]),
          tensor("N_pred", F16, [1, 2 * frames]), tensor("style_timbre", F16, [1, 128]),
          tensor("mask", F16, [1, 1, frames])],
         [tensor("features", F16, [1, 4, 2 * frames])],
         [const("axis1", [1], np.int64), const("small", [0.001], np.float32),
          const("rows", [1, 4, 1], np.int64)])


def spread_nodes(source, output):
    """[1, 4, 2 m] -> [1, 600 m]: the row mean of each column, 300 times."""
    return [node("ReduceMean", [source], ["col"], axes=[1], keepdims=0),
            node("Unsqueeze", ["col", "axis2"], ["col3"]),
            node("Expand", ["col3", "per_frame"], ["spread"]),
            node("Reshape", ["spread", "flat"], [output])], \
        [const("axis2", [2], np.int64), const("per_frame", [1, 1, 300], np.int64),
         const("flat", [1, -1], np.int64)]


def generator(folder):
    nodes, inits = spread_nodes("features", "audio")
    save(folder, "KokoroSourceGenerator", nodes,
         [tensor("features", F32, [1, 4, "x"]), tensor("har", F32, [1, 22, "e"]),
          tensor("style_timbre", F16, [1, 128])],
         [tensor("audio", F32, [1, "s"])], inits)


def reference_generator(folder, weights_first, output):
    """Takes ref_s, the three masks and the weights; answers `output` ([1, 600 m])."""
    inputs = [tensor("x_pre", F32, [1, 4, "x"]), tensor("har", F32, [1, 22, "e"]),
              tensor("ref_s", F32, [1, 256]), tensor("mask", F32, [1, 1, "x"]),
              tensor("mask_x10", F32, [1, 1, "x10"]), tensor("mask_x60", F32, [1, 1, "e"])]
    for name, length in (("weights_x10", "x10"), ("weights_x60", "e")):
        shape = [1, 1, length] if weights_first else [1, length, 1]
        inputs.append(tensor(name, F16, shape))
    nodes, inits = spread_nodes("x_pre", output)
    outputs = [tensor(output, F32, [1, "s"])]
    save(folder, "KokoroSourceGenerator", nodes, inputs, outputs, inits)


def native_parameters(rng):
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(20) / 20)  # periodic Hann
    bins = np.arange(11)[:, None]
    offsets = np.arange(20)[None, :]
    real = window * np.cos(2 * np.pi * bins * offsets / 20)
    imag = -window * np.sin(2 * np.pi * bins * offsets / 20)
    return {"linear_weights": [float(x) for x in rng.uniform(-1.5, 1.5, 9).astype(np.float32)],
            "linear_bias": float(np.float32(rng.uniform(-0.1, 0.1))),
            "real_basis": [float(np.float32(x)) for x in real.ravel()],
            "imag_basis": [float(np.float32(x)) for x in imag.ravel()]}


def harmonic_source(f0, params):
    """The native computation in numpy float32, step by step."""
    f32 = np.float32
    n = len(f0)
    total = 300 * n
    out = np.full(total, f32(params["linear_bias"]), dtype=np.float32)
    t = np.arange(total, dtype=np.float32)
    u = (t + f32(0.5)) * f32(0.0033333334) - f32(0.5)
    u = np.minimum(u, f32(n - 1))
    u = np.where(u >= 0, u, f32(0)).astype(np.float32)
    i = u.astype(np.int64)
    j = np.minimum(i + 1, n - 1)
    f = (u - i.astype(np.float32)).astype(np.float32)
    voiced = (f0 > f32(10)).astype(np.float32)
    noise = ((f32(0.003) * voiced + f32(0.033333335) * (f32(1) - voiced)) * f32(0.01))
    voiced_s = np.repeat(voiced, 300)
    noise_s = np.repeat(noise.astype(np.float32), 300)
    for h in range(1, 10):
        phases = np.zeros(n, dtype=np.float32)
        acc = 0.0
        for k in range(n):
            inc = f32(f0[k] * f32(h)) / f32(24000)
            s = f32(0)
            for _ in range(300):
                s = f32(s + inc)
            acc = acc + float(f32(s / f32(300)))
            phases[k] = f32(f32(f32(acc) * f32(6.283185)) * f32(300))
        phase = (f * phases[j] + (f32(1) - f) * phases[i]).astype(np.float32)
        sine = np.sin(phase).astype(np.float32)
        w = f32(params["linear_weights"][h - 1])
        out = ((sine * f32(0.1) * voiced_s + noise_s) * w + out).astype(np.float32)
    return np.tanh(out).astype(np.float32)


def stft_reference(x):
    """The short-time transform by its definition: centred frames of 20 samples every 5,
    replicate padding, periodic Hann window, one-sided bins 0...10, in float64."""
    x = x.astype(np.float64)
    padded = np.concatenate([np.full(10, x[0]), x, np.full(10, x[-1])])
    frames = len(x) // 5 + 1
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(20) / 20)
    spectrum = np.empty((11, frames), dtype=np.complex128)
    for col in range(frames):
        segment = padded[5 * col:5 * col + 20] * window
        for b in range(11):
            spectrum[b, col] = np.sum(segment * np.exp(-2j * np.pi * b * np.arange(20) / 20))
    return np.concatenate([np.abs(spectrum), np.angle(spectrum)]).astype(np.float32)


def write_native(folder):
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(26116)
    params = native_parameters(rng)
    with open(os.path.join(folder, "native-source.json"), "w") as out:
        json.dump(params, out)
    curves = {
        "voiced": np.full(12, 200.0, dtype=np.float32),
        "mixed": np.array([0, 5, 10, 10.5, 120, 180, 240, 300, 0, 90, 400, 150, 150, 60],
                          dtype=np.float32),
        "single": np.array([220.0], dtype=np.float32),
        # 24000 samples: the spectrum spans more than one block of columns.
        "long": (150 + 60 * np.sin(np.arange(80) / 7)).astype(np.float32),
    }
    for name, f0 in curves.items():
        source = harmonic_source(f0, params)
        f0.tofile(os.path.join(folder, "f0_%s.f32" % name))
        source.tofile(os.path.join(folder, "harmonic_%s.f32" % name))
        stft_reference(source).tofile(os.path.join(folder, "stft_%s.f32" % name))
    return params


VOCAB_BYTES = 1416


def write_vocab(path):
    """Letters a..z as the ids 1..26, padded with blanks to the English vocabulary's size."""
    text = json.dumps({chr(ord("a") + i): i + 1 for i in range(26)})
    with open(path, "w") as out:
        out.write(text + " " * (VOCAB_BYTES - len(text)))


def main():
    out = sys.argv[1]
    params = write_native(os.path.join(out, "native"))
    root = os.path.join(out, "v3")
    base = os.path.join(root, "base")
    fast = os.path.join(root, "fast")
    dec = os.path.join(root, "decoder")
    for folder in (base, fast, dec):
        os.makedirs(folder, exist_ok=True)
    write_vocab(os.path.join(root, "vocab.json"))
    albert(base, "KokoroAlbert", "n")
    post_albert(base)
    alignment(base)
    prosody(base)
    noise(base)
    vocoder(base)
    tail(base)
    for frames in (120, 200):
        decoder(dec, frames)
    for name in ("fast", "fast_ref", "fast_ref_column"):
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        for bucket in (32, 64):
            albert(folder, "KokoroAlbert_%d" % bucket, bucket)
        with open(os.path.join(folder, "native-source.json"), "w") as stream:
            json.dump(params, stream)
    generator(fast)
    reference_generator(os.path.join(root, "fast_ref"), True, "waveform")
    reference_generator(os.path.join(root, "fast_ref_column"), False, "audio")


if __name__ == "__main__":
    main()
