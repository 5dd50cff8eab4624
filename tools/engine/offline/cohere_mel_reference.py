#!/usr/bin/python3
"""The Cohere front end's normalised log-mel features, computed with numpy, for comparison.

usage: cohere_mel_reference.py INPUT OUTPUT

INPUT holds 16 kHz samples as raw little-endian float32. OUTPUT receives int32 valid frames,
int32 frame count, then the features as float32, band-major (band m, frame t at m * T + t).
Written from the textbook definitions in float64: pre-emphasis 0.97, centre padding with zeros,
a 400-sample symmetric Hann window in the middle of a 512-point frame, hop 160, the power of the
unscaled DFT, 128 Slaney mel bands over 0-8000 Hz with area normalisation, ln(x + 2^-24), and
per-band mean and unbiased standard deviation (+1e-5) over the valid frames.
"""
import sys

import numpy as np

SR, WIN, HOP, NFFT, NMELS = 16000, 400, 160, 512, 128


def hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    return np.where(f < 1000.0, f * 3.0 / 200.0, 15.0 + np.log(np.maximum(f, 1e-30) / 1000.0) / (np.log(6.4) / 27.0))


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    return np.where(m < 15.0, m * 200.0 / 3.0, 1000.0 * np.exp((m - 15.0) * np.log(6.4) / 27.0))


def filterbank():
    freqs = np.arange(NFFT // 2 + 1) * SR / NFFT
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(8000.0), NMELS + 2))
    bank = np.zeros((NMELS, freqs.size))
    for m in range(NMELS):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rising = (freqs - left) / (centre - left)
        falling = (right - freqs) / (right - centre)
        bank[m] = np.maximum(0.0, np.minimum(rising, falling)) * 2.0 / (right - left)
    return bank


def features(x):
    n = x.size
    valid = n // HOP
    y = x.copy()
    if n >= 2:
        y[1:] = x[1:] - 0.97 * x[:-1]
    padded = np.concatenate([np.zeros(NFFT // 2), y, np.zeros(NFFT // 2)])
    frames = (padded.size - NFFT) // HOP + 1
    window = np.zeros(NFFT)
    i = np.arange(WIN)
    window[(NFFT - WIN) // 2:(NFFT - WIN) // 2 + WIN] = 0.5 * (1 - np.cos(2 * np.pi * i / (WIN - 1)))
    index = np.arange(NFFT)[None, :] + HOP * np.arange(frames)[:, None]
    spectrum = np.abs(np.fft.rfft(padded[index] * window, axis=1)) ** 2
    mel = np.log(spectrum @ filterbank().T + 2.0 ** -24).T
    if valid > 1:
        part = mel[:, :valid]
        mean = part.mean(axis=1, keepdims=True)
        std = part.std(axis=1, ddof=1, keepdims=True)
        mel[:, :valid] = (part - mean) / (std + 1e-5)
    mel[:, valid:] = 0.0
    return valid, frames, mel


def main():
    x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    valid, frames, mel = features(x)
    with open(sys.argv[2], "wb") as out:
        out.write(np.array([valid, frames], dtype="<i4").tobytes())
        out.write(mel.astype("<f4").tobytes())


if __name__ == "__main__":
    main()
