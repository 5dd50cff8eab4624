#!/usr/bin/python3
"""Whisper's log-mel features of one window, computed with numpy, for comparison with the
log-mel model the engine runs.

usage: whisper_mel_reference.py INPUT OUTPUT [n_mels]

INPUT holds 480000 samples as raw little-endian float32; OUTPUT receives the features as raw
float32, band-major (band m, frame t at m * 3000 + t). Written from the textbook definitions
(reflect padding of n_fft / 2, periodic Hann window 400, hop 160, power spectrum of the real
DFT, Slaney mel filter bank with area normalisation, log10 floored at 1e-10, at most 8 below
the maximum, (x + 4) / 4), in float64, independently of the model maker.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from mel_reference import hann, mel_filterbank  # noqa: E402

N_FFT, HOP, FRAMES = 400, 160, 3000


def main():
    signal = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    n_mels = int(sys.argv[3]) if len(sys.argv) > 3 else 80
    padded = np.pad(signal, N_FFT // 2, mode="reflect")
    framed = np.lib.stride_tricks.sliding_window_view(padded, N_FFT)[::HOP][:FRAMES]
    power = np.abs(np.fft.rfft(framed * hann(N_FFT, True), axis=1)) ** 2
    bands = mel_filterbank(16000, N_FFT, n_mels, 0.0, 8000.0) @ power.T
    log_spec = np.log10(np.maximum(bands, 1e-10))
    log_spec = np.maximum(log_spec, log_spec.max() - 8.0)
    ((log_spec + 4.0) / 4.0).astype("<f4").tofile(sys.argv[2])


if __name__ == "__main__":
    main()
