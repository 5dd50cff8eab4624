#!/usr/bin/python3
"""scipy's verdict on the timestamp rule over logits of the multilingual layout (51865 ids,
timestamps from 50364): do the timestamps' probabilities, summed (log-sum-exp of the log-softmax),
outweigh the most likely text token?

Usage: timestamp_rule_reference.py OUTPUT_FOLDER

Writes logits.f32 (the cases' logits, float32, one row of 51865 after another) and expected.txt
(1 or 0 per case). Cases are drawn around the boundary; those within 1e-3 of it are left out, as
float32 rounding may settle them either way."""

import os
import sys

import numpy as np
from scipy.special import log_softmax, logsumexp

VOCAB, TIME_BEGIN = 51865, 50364


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(17)
    rows, verdicts = [], []
    while len(rows) < 40:
        logits = rng.normal(0.0, 2.0, VOCAB).astype(np.float32)
        # A clear text favourite, and timestamps that are each less likely but may add up past it.
        logits[int(rng.integers(TIME_BEGIN))] = np.float32(rng.uniform(8, 14))
        logits[TIME_BEGIN:] += np.float32(rng.uniform(-2, 6))
        if rng.random() < 0.2:
            logits[TIME_BEGIN + int(rng.integers(VOCAB - TIME_BEGIN)):] = -np.inf
        logprobs = log_softmax(logits.astype(np.float64))
        margin = logsumexp(logprobs[TIME_BEGIN:]) - np.max(logprobs[:TIME_BEGIN])
        if abs(margin) < 1e-3:
            continue
        rows.append(logits)
        verdicts.append(int(margin > 0))
    np.array(rows, dtype=np.float32).tofile(os.path.join(folder, "logits.f32"))
    with open(os.path.join(folder, "expected.txt"), "w") as out:
        out.write("\n".join(str(v) for v in verdicts) + "\n")


if __name__ == "__main__":
    main()
