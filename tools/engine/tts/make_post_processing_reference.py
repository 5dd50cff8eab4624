#!/usr/bin/env python3
"""Reference outputs of the synthesis post-processing filters, by scipy.signal.lfilter.

    make_post_processing_reference.py OUTPUT_FOLDER

Two signals at 24 kHz: seeded white noise with an offset (so the first sample is far from zero)
and espeak-ng speech resampled from its 22050 Hz. For each, writes SIGNAL.f32 (the input) and
SIGNAL_highpass.f32, SIGNAL_lowpass.f32, SIGNAL_shelf.f32 and SIGNAL_chain.f32, all raw
little-endian float32. Coefficients are computed in single precision as the filters do; the
filtering runs in double precision. The one-pole filters start in their steady state for the
first sample (lfilter_zi scaled by it), the shelf from zero state.

Settings: high-pass 80 Hz, low-pass 10000 Hz, shelf 6000 Hz at -6 dB; the chain is high-pass,
shelf, low-pass.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

RATE = 24000
TWO_PI = np.float32(6.283185)


def one_pole(kind, x, cutoff):
    f = np.float32
    rc = f(1) / (TWO_PI * f(cutoff))
    dt = f(1) / f(RATE)
    if kind == "high":
        a = rc / (rc + dt)
        b, den = [float(a), -float(a)], [1.0, -float(a)]
    else:
        a = dt / (rc + dt)
        b, den = [float(a)], [1.0, -float(f(1) - a)]
    zi = signal.lfilter_zi(b, den) * x[0]
    return signal.lfilter(b, den, x, zi=zi)[0]


def shelf(x, frequency, gain):
    f = np.float32
    amp = f(10) ** (f(gain) / f(40))
    w = TWO_PI * f(frequency) / f(RATE)
    c, s = np.cos(w), np.sin(w)
    k = f(2) * np.sqrt(amp) * (s / f(1.414))
    b0 = amp * ((amp + 1) + (amp - 1) * c + k)
    b1 = f(-2) * amp * ((amp - 1) + (amp + 1) * c)
    b2 = amp * ((amp + 1) + (amp - 1) * c - k)
    a0 = (amp + 1) - (amp - 1) * c + k
    a1 = f(2) * ((amp - 1) - (amp + 1) * c)
    a2 = (amp + 1) - (amp - 1) * c - k
    b = [float(b0 / a0), float(b1 / a0), float(b2 / a0)]
    den = [1.0, float(a1 / a0), float(a2 / a0)]
    return signal.lfilter(b, den, x)


def speech():
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "speech.wav")
        subprocess.run(["espeak-ng", "-w", path,
                        "The quick brown fox jumps over the lazy dog, twice."], check=True)
        rate, samples = wavfile.read(path)
    samples = samples.astype(np.float64) / 32768.0
    return signal.resample_poly(samples, RATE // 150, rate // 150) + 0.05


def write(folder, name, values):
    np.asarray(values, dtype="<f4").tofile(os.path.join(folder, name + ".f32"))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    noise = np.random.default_rng(24).uniform(-0.5, 0.5, RATE) + 0.3
    for name, samples in (("noise", noise), ("speech", speech())):
        x = samples.astype(np.float32).astype(np.float64)
        write(folder, name, x)
        write(folder, name + "_highpass", one_pole("high", x, 80))
        write(folder, name + "_lowpass", one_pole("low", x, 10000))
        write(folder, name + "_shelf", shelf(x, 6000, -6))
        chain = one_pole("low", shelf(one_pole("high", x, 80), 6000, -6), 10000)
        write(folder, name + "_chain", chain)


if __name__ == "__main__":
    main()
