#!/usr/bin/python3
"""Whisper's log-mel features of one window of speech, computed with torch.stft and the Slaney
filter bank as torchaudio's `melscale_fbanks(norm="slaney", mel_scale="slaney")` defines it
(torchaudio is not packaged for Debian, so its formula is written out here in torch): a second
reference, beside the numpy one, for the log-mel model the engine runs.

usage: whisper_mel_torch_reference.py INPUT OUTPUT FRAMES [n_mels]

INPUT holds 16 kHz mono speech as raw little-endian int16, padded with zeros to 30 s; OUTPUT
receives the first FRAMES frames as raw float32, band-major (band m, frame t at m * FRAMES + t).
Needs Debian's python3-torch; the test reads the stored output, so the tests do not.
"""
import math
import sys

import numpy as np
import torch

N_FFT, HOP, WINDOW, RATE = 400, 160, 480000, 16000


def hz_to_mel(freq):
    f_sp, min_log_hz = 200.0 / 3, 1000.0
    min_log_mel, logstep = min_log_hz / f_sp, math.log(6.4) / 27.0
    if freq >= min_log_hz:
        return min_log_mel + math.log(freq / min_log_hz) / logstep
    return freq / f_sp


def mel_to_hz(mels):
    f_sp, min_log_hz = 200.0 / 3, 1000.0
    min_log_mel, logstep = min_log_hz / f_sp, math.log(6.4) / 27.0
    freqs = f_sp * mels
    logarithmic = mels >= min_log_mel
    freqs[logarithmic] = min_log_hz * torch.exp(logstep * (mels[logarithmic] - min_log_mel))
    return freqs


def melscale_fbanks(n_freqs, f_min, f_max, n_mels, sample_rate):
    all_freqs = torch.linspace(0, sample_rate // 2, n_freqs, dtype=torch.float64)
    m_pts = torch.linspace(hz_to_mel(f_min), hz_to_mel(f_max), n_mels + 2, dtype=torch.float64)
    f_pts = mel_to_hz(m_pts)
    f_diff = f_pts[1:] - f_pts[:-1]
    slopes = f_pts.unsqueeze(0) - all_freqs.unsqueeze(1)
    down_slopes = (-1.0 * slopes[:, :-2]) / f_diff[:-1]
    up_slopes = slopes[:, 2:] / f_diff[1:]
    banks = torch.clamp(torch.min(down_slopes, up_slopes), min=0.0)
    return banks * (2.0 / (f_pts[2:n_mels + 2] - f_pts[:n_mels])).unsqueeze(0)


def main():
    speech = np.fromfile(sys.argv[1], dtype="<i2").astype(np.float64) / 32768.0
    frames = int(sys.argv[3])
    n_mels = int(sys.argv[4]) if len(sys.argv) > 4 else 80
    audio = torch.zeros(WINDOW, dtype=torch.float64)
    audio[:len(speech)] = torch.from_numpy(speech[:WINDOW])
    spectrum = torch.stft(audio, N_FFT, HOP, window=torch.hann_window(N_FFT, dtype=torch.float64),
                          center=True, pad_mode="reflect", return_complex=True)
    power = spectrum[..., :-1].abs() ** 2
    bands = melscale_fbanks(N_FFT // 2 + 1, 0.0, RATE / 2, n_mels, RATE).T @ power
    log_spec = torch.clamp(bands, min=1e-10).log10()
    log_spec = torch.maximum(log_spec, log_spec.max() - 8.0)
    ((log_spec + 4.0) / 4.0)[:, :frames].numpy().astype("<f4").tofile(sys.argv[2])


if __name__ == "__main__":
    main()
