#!/usr/bin/python3
"""Reference log-mel frames for the voice-cloning engine's prompt analysis, computed with
torch.stft (centred, reflect padding, periodic Hann window of 1024, hop 256, magnitude) and an
HTK mel filterbank without normalisation written out in numpy.

usage: luxtts_mel_reference.py OUTPUT_FOLDER

Writes three clips as raw little-endian float32 at 24 kHz and their frames as raw float32,
frame-major (frame t, band m at t * 100 + m):
  noise.f32 / noise.mel      seeded white noise, 5000 samples
  short.f32 / short.mel      seeded noise of 300 samples (shorter than the padding)
  speech.f32 / speech.mel    espeak-ng speech resampled to 24 kHz by sox
Clips under 513 samples are padded here by clamping the mirror index, which is what the engine
does where torch refuses. Needs python3-torch, espeak-ng and sox; the tests read the output.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import torch

N_FFT, HOP, MELS, RATE = 1024, 256, 100, 24000


def htk_filterbank():
    def hz_to_mel(f):
        return 2595.0 * np.log10(1.0 + f / 700.0)

    def mel_to_hz(m):
        return 700.0 * (10.0 ** (m / 2595.0) - 1.0)

    edges = mel_to_hz(np.linspace(0.0, hz_to_mel(RATE / 2), MELS + 2))
    bins = np.linspace(0.0, RATE / 2, N_FFT // 2 + 1)
    bank = np.zeros((MELS, N_FFT // 2 + 1))
    for m in range(MELS):
        rising = (bins - edges[m]) / (edges[m + 1] - edges[m])
        falling = (edges[m + 2] - bins) / (edges[m + 2] - edges[m + 1])
        bank[m] = np.maximum(0.0, np.minimum(rising, falling))
    return bank


def log_mel(audio):
    n = len(audio)
    if n >= N_FFT // 2 + 1:
        spectrum = torch.stft(torch.from_numpy(audio.astype(np.float64)), N_FFT, HOP,
                              window=torch.hann_window(N_FFT, periodic=True, dtype=torch.float64),
                              center=True, pad_mode="reflect", return_complex=True)
        magnitude = spectrum.abs().numpy()
    else:
        pad = N_FFT // 2
        left = [audio[min(j, n - 1)] for j in range(pad, 0, -1)]
        right = [audio[max(n - 1 - j, 0)] for j in range(1, pad + 1)]
        padded = torch.from_numpy(np.concatenate([left, audio, right]).astype(np.float64))
        spectrum = torch.stft(padded, N_FFT, HOP,
                              window=torch.hann_window(N_FFT, periodic=True, dtype=torch.float64),
                              center=False, return_complex=True)
        magnitude = spectrum.abs().numpy()
    frames = (n + 128) // HOP
    bands = htk_filterbank() @ magnitude[:, :frames]
    return np.log(np.maximum(bands, 1e-7)).T.astype(np.float32)


def speech_clip():
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "speech.wav")
        raw = os.path.join(folder, "speech.raw")
        subprocess.run(["espeak-ng", "-w", wav, "Please call Stella."], check=True)
        subprocess.run(["sox", wav, "-r", str(RATE), "-c", "1", "-e", "floating-point", "-b", "32",
                        "-t", "raw", raw], check=True)
        return np.fromfile(raw, dtype="<f4")


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(7)
    clips = {
        "noise": (rng.standard_normal(5000) * 0.3).astype(np.float32),
        "short": (rng.standard_normal(300) * 0.3).astype(np.float32),
        "speech": speech_clip(),
    }
    for name, audio in clips.items():
        audio.astype("<f4").tofile(os.path.join(out, name + ".f32"))
        log_mel(audio.astype(np.float64)).astype("<f4").tofile(os.path.join(out, name + ".mel"))


if __name__ == "__main__":
    main()
