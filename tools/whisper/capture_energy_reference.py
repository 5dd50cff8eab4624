#!/usr/bin/env python3
"""The energy record of every captured buffer, computed with numpy: for each buffer its level
relative to the quietest of the 20 records before it (0 for the first), its root mean square,
and its largest and smallest magnitude. One line per buffer: "rel avg max min".

usage: capture_energy_reference.py <samples: raw float32> <buffer lengths: raw int64>
"""
import math
import sys

import numpy as np


def relative(level_rms, reference):
    if reference is None:
        return 0.0
    level = 20 * math.log10(level_rms) if level_rms > 0 else -math.inf
    ref = 20 * math.log10(max(reference, 1e-8))
    value = min(max((level - ref) / (0 - ref), 0.0), 1.0)
    return 0.0 if math.isnan(value) else value


def main():
    samples = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
    lengths = np.fromfile(sys.argv[2], dtype=np.int64)
    records = []
    at = 0
    for length in lengths:
        buffer = samples[at:at + length]
        at += length
        magnitudes = np.abs(buffer)
        rms = float(np.sqrt(np.mean(buffer * buffer))) if length else 0.0
        recent = [record[1] for record in records[-20:]]
        reference = min(recent) if recent else None
        records.append((relative(rms, reference), rms,
                        float(magnitudes.max()) if length else 0.0,
                        float(magnitudes.min()) if length else 0.0))
    for record in records:
        print(" ".join(repr(value) for value in record))


if __name__ == "__main__":
    main()
