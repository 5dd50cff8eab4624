"""The LS-EEND feature session's frames of a whole signal, computed with numpy.

    python3 lseend_features_reference.py INPUT OUTPUT sample_rate n_fft win_length hop n_mels

INPUT holds the signal as raw little-endian float32. OUTPUT receives the frames as float32,
frame-major: mel frame i is centred on sample i * hop (half a transform of zeros on each side),
with a periodic Hann window of win_length in the middle of n_fft points, the Slaney filter bank
from 0 Hz to half the rate, the base-10 logarithm of the energy clamped at 1e-10, and then the
running mean of every frame so far, the current one included, taken away."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mel_reference import hann, mel_filterbank  # noqa: E402


def main():
    signal = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    rate, n_fft, win_length, hop, n_mels = (int(value) for value in sys.argv[3:8])
    padded = np.pad(signal, n_fft // 2)
    frames = (len(padded) - n_fft) // hop + 1
    window = np.zeros(n_fft)
    offset = (n_fft - win_length) // 2
    window[offset:offset + win_length] = hann(win_length, True)
    filters = mel_filterbank(rate, n_fft, n_mels, 0.0, rate / 2)
    framed = np.lib.stride_tricks.sliding_window_view(padded, n_fft)[::hop][:frames]
    energy = (np.abs(np.fft.rfft(framed * window, axis=1)) ** 2) @ filters.T
    logs = np.log10(np.maximum(energy, 1e-10))
    means = np.cumsum(logs, axis=0) / np.arange(1, frames + 1)[:, None]
    (logs - means).astype("<f4").tofile(sys.argv[2])


if __name__ == "__main__":
    main()
