#!/usr/bin/env python3
"""Checks the Whisper engine's loading of an audio file against an independent reference.

The reference mixes the file's channels as the engine does (their sum, scaled back to the peak
of the loudest channel) and converts the mix to 16 kHz with scipy's polyphase resampler. Prints
the reference's length and how far below the reference the difference of the two stays, in dB,
in the band below 7 kHz, or below 7/8 of the file's own Nyquist frequency when that is lower
(where the two filters' transition bands differ), away from the ends where both filters settle.

usage: audio_load_reference.py <file.wav> <engine samples: raw float32>
"""
import math
import sys
from fractions import Fraction

import numpy as np
from scipy import signal
from scipy.io import wavfile


def reference_samples(path):
    """The reference samples and the file's rate."""
    rate, data = wavfile.read(path)
    if data.dtype == np.int16:
        data = data.astype(np.float64) / 32768.0
    elif data.dtype == np.int32:
        data = data.astype(np.float64) / 2147483648.0
    else:
        data = data.astype(np.float64)
    if data.ndim == 1:
        data = data[:, np.newaxis]
    loudest = np.max(np.abs(data)) if data.size else 0.0
    mix = data.sum(axis=1)
    mix *= loudest / max(np.max(np.abs(mix)) if mix.size else 0.0, 1e-4)
    ratio = Fraction(16000, rate)
    return signal.resample_poly(mix, ratio.numerator, ratio.denominator), rate


def error_in_band_db(reference, engine, top):
    count = min(len(reference), len(engine))
    edge = 1600
    ref = reference[edge:count - edge]
    diff = ref - engine[edge:count - edge]
    freqs, ref_power = signal.welch(ref, fs=16000, nperseg=4096)
    _, diff_power = signal.welch(diff, fs=16000, nperseg=4096)
    band = freqs < top
    return 10 * math.log10(ref_power[band].sum() / max(diff_power[band].sum(), 1e-30))


def main():
    reference, rate = reference_samples(sys.argv[1])
    engine = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)
    top = min(7000.0, 0.875 * rate / 2)
    print(len(reference), f"{error_in_band_db(reference, engine, top):.3f}")


if __name__ == "__main__":
    main()
