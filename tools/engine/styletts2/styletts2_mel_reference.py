"""The reference log-mel of StyleTTS2, written with numpy alone, for the extractor's tests.

    python3 tools/engine/styletts2/styletts2_mel_reference.py IN.f32 OUT.f32

IN.f32 holds mono float32 samples; OUT.f32 receives 80 rows of mel frames (mel-major, float32):
reflect padding of 1024 at both ends, a periodic Hann window of 1200 centred in 2048 samples,
a 2048-point power spectrum every 300 samples, an HTK mel filterbank for 16 kHz (0-8 kHz, no
area normalisation), then (ln(energy + 1e-5) + 4) / 4."""

import sys

import numpy as np

N_FFT, WIN, HOP, N_MELS, RATE = 2048, 1200, 300, 80, 16000


def hann_window():
    window = np.zeros(N_FFT)
    i = np.arange(WIN)
    window[(N_FFT - WIN) // 2:(N_FFT - WIN) // 2 + WIN] = 0.5 * (1 - np.cos(2 * np.pi * i / WIN))
    return window


def filterbank():
    def mel(f):
        return 2595 * np.log10(1 + f / 700)

    def hertz(m):
        return 700 * (10 ** (m / 2595) - 1)

    bins = np.arange(N_FFT // 2 + 1) * RATE / N_FFT
    edges = hertz(np.linspace(mel(0), mel(RATE / 2), N_MELS + 2))
    bank = np.zeros((N_MELS, len(bins)))
    for b in range(N_MELS):
        lower, centre, upper = edges[b], edges[b + 1], edges[b + 2]
        rising = (bins - lower) / (centre - lower)
        falling = (upper - bins) / (upper - centre)
        bank[b] = np.maximum(0, np.where(bins <= centre, rising, falling))
        bank[b][(bins < lower) | (bins > upper)] = 0
    return bank


def main():
    audio = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
    padded = np.pad(audio, N_FFT // 2, mode="reflect")
    frames = (len(padded) - N_FFT) // HOP + 1
    window = hann_window()
    spectra = np.stack([np.abs(np.fft.rfft(padded[v * HOP:v * HOP + N_FFT] * window)) ** 2
                        for v in range(frames)], axis=1)
    mel = (np.log(filterbank() @ spectra + 1e-5) + 4) / 4
    mel.astype(np.float32).tofile(sys.argv[2])


if __name__ == "__main__":
    main()
