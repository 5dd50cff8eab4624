#!/usr/bin/python3
"""Log-mel features of a signal, computed with numpy, for comparison with the engine's front end.

usage: mel_reference.py INPUT OUTPUT key=value...

INPUT holds the signal as raw little-endian float32; OUTPUT receives the features as raw
float32, frame-major (frame t, band m at t * n_mels + m). Keys: sample_rate, n_fft, win_length,
hop_length, n_mels, preemph, log_floor, log_mode (additive|clamped), periodic (0|1),
padding (center|pre_padded), last_sample, timing (1: also print the reference's own speed as
"frames_per_second=N" on standard output).

Written from the textbook definitions (Hann window, Slaney mel scale with area normalisation,
magnitude-squared DFT) in float64, independently of the C++ code.
"""
import sys
import time

import numpy as np


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    f_sp = 200.0 / 3
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(f >= min_log_hz, min_log_mel + np.log(np.maximum(f, 1e-30) / min_log_hz) / logstep,
                    f / f_sp)


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    f_sp = 200.0 / 3
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), f_sp * m)


def mel_filterbank(sample_rate, n_fft, n_mels, f_min, f_max):
    bins = np.arange(n_fft // 2 + 1) * sample_rate / n_fft
    edges = mel_to_hz(np.linspace(hz_to_mel(f_min), hz_to_mel(f_max), n_mels + 2))
    weights = np.zeros((n_mels, bins.size))
    for m in range(n_mels):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rising = (bins - left) / (centre - left)
        falling = (right - bins) / (right - centre)
        weights[m] = np.maximum(0, np.minimum(rising, falling)) * 2.0 / (right - left)
    return weights


def hann(length, periodic):
    if periodic:
        return 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(length) / length)
    return np.hanning(length)


def main():
    signal = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    options = dict(argument.split("=", 1) for argument in sys.argv[3:])
    sample_rate = int(options.get("sample_rate", 16000))
    n_fft = int(options.get("n_fft", 512))
    win_length = int(options.get("win_length", 400))
    hop = int(options.get("hop_length", 160))
    n_mels = int(options.get("n_mels", 128))
    preemph = float(options.get("preemph", 0.97))
    floor = float(options.get("log_floor", 2.0 ** -24))
    mode = options.get("log_mode", "additive")
    periodic = options.get("periodic", "0") == "1"
    padding = options.get("padding", "center")
    last = float(options.get("last_sample", 0))

    emphasised = signal - preemph * np.concatenate(([last], signal[:-1]))
    pad = n_fft // 2 if padding == "center" else 0
    padded = np.pad(emphasised, pad)
    if padding == "center":
        frames = (len(signal) + 2 * pad - win_length) // hop + 1
    else:
        frames = max(0, int((len(signal) - n_fft) / hop) + 1)

    window = np.zeros(n_fft)
    offset = (n_fft - win_length) // 2
    window[offset:offset + win_length] = hann(win_length, periodic)
    filters = mel_filterbank(sample_rate, n_fft, n_mels, 0.0, sample_rate / 2)

    def compute():
        # Every frame at once: a strided view of the padded signal, one batched FFT, one product.
        extended = np.concatenate((padded, np.zeros(max(0, frames * hop + n_fft - padded.size))))
        framed = np.lib.stride_tricks.sliding_window_view(extended, n_fft)[::hop][:frames]
        power = np.abs(np.fft.rfft(framed * window, axis=1)) ** 2
        energy = power @ filters.T
        if mode == "additive":
            return np.log(energy + floor)
        return np.log(np.maximum(energy, floor))

    features = compute()
    features.astype("<f4").tofile(sys.argv[2])
    if options.get("timing", "0") == "1":
        runs = 20
        started = time.perf_counter()
        for _ in range(runs):
            compute()
        elapsed = time.perf_counter() - started
        print("frames_per_second=%.1f" % (runs * frames / elapsed))


if __name__ == "__main__":
    main()
