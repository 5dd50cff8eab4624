#!/usr/bin/python3
"""The Paraformer timing helpers computed with numpy, for comparison.

usage: paraformer_timing_reference.py INPUT OUTPUT

INPUT holds samples as raw little-endian float32. OUTPUT receives, as float32: the count E of
10 ms RMS energies, the energies, their 3-frame moving average (fewer neighbours at the ends),
and the 10th and 50th percentiles of the average (sorted values at int(p × (E − 1))).
"""
import sys

import numpy as np


def main():
    x = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    length = 160
    count = x.size // length if length < x.size else 0
    rms = np.sqrt((x[:count * length].reshape(count, length) ** 2).mean(axis=1))
    if 2 <= 3 < count:
        padded = np.concatenate([[np.nan], rms, [np.nan]])
        windows = np.stack([padded[:-2], padded[1:-1], padded[2:]])
        smooth = np.nanmean(windows, axis=0)
    else:
        smooth = rms
    ordered = np.sort(smooth)
    p10 = ordered[int(np.float32(0.1) * np.float32(count - 1))] if count else 0.0
    p50 = ordered[int(np.float32(0.5) * np.float32(count - 1))] if count else 0.0
    out = np.concatenate([[count], rms, smooth, [p10, p50]]).astype("<f4")
    out.tofile(sys.argv[2])


if __name__ == "__main__":
    main()
