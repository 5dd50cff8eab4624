#!/usr/bin/env python3
"""Random assignment and diarization-error cases with their answers from numpy and scipy.

Usage: der_reference.py assignment|der SEED COUNT OUTPUT

Writes one case per block of lines, every number in Python's repr (locale-free):
  assignment ROWS COLS / the scores row by row / the column of each row (-1 for none)
  der FRAME_STEP COLLAR / ref N then N lines "label start end" / hyp M and M lines /
  expect DER CONFUSION FALSE_ALARM MISS TOTAL / mapping K and K lines "hyp ref"
The diarization error is counted on a numpy frame grid with scipy's maximum-overlap assignment;
it shares no code with the engine.
"""
import math
import sys

import numpy as np
from scipy.optimize import linear_sum_assignment


def assignment_case(rng, out):
    rows, cols = int(rng.integers(1, 8)), int(rng.integers(1, 8))
    # Distinct scores on a coarse grid keep the optimum unique after micro-unit rounding.
    scores = rng.permutation(rows * cols).astype(float).reshape(rows, cols) * 0.37 - 3.0
    scores += rng.normal(0, 0.01, size=scores.shape)
    if rng.random() < 0.3:
        scores[int(rng.integers(rows)), int(rng.integers(cols))] = math.nan
    finite = scores[np.isfinite(scores)]
    floor = (finite.min() if finite.size else 0.0) - 1.0
    filled = np.where(np.isfinite(scores), scores, floor)
    r, c = linear_sum_assignment(filled, maximize=True)
    answer = [-1] * rows
    for i, j in zip(r, c):
        answer[i] = int(j)
    out.write(f"assignment {rows} {cols}\n")
    for row in scores:
        out.write(" ".join(repr(float(v)) for v in row) + "\n")
    out.write(" ".join(str(v) for v in answer) + "\n")


def random_turns(rng, prefix, speakers, length):
    turns = []
    for _ in range(int(rng.integers(0, 9))):
        start = float(rng.uniform(0, length))
        turns.append((f"{prefix}{int(rng.integers(speakers))}", start,
                      start + float(rng.uniform(0.05, 3.0))))
    return turns


def boundary_frame(t, step):
    return math.ceil(t / step - 0.5)


def activity(turns, frames, step):
    labels = []
    for label, _, _ in turns:
        if label not in labels:
            labels.append(label)
    grid = np.zeros((frames, len(labels)), dtype=bool)
    for label, start, end in turns:
        if start < end:
            grid[max(0, boundary_frame(start, step)):min(frames, boundary_frame(end, step)),
                 labels.index(label)] = True
    return labels, grid


def der_case(rng, out):
    step = float(rng.choice([0.01, 0.02, 0.05, 0.1]))
    collar = float(rng.choice([0.0, 0.0, 0.25, 0.5]))
    ref = random_turns(rng, "spk", 3, 20.0)
    hyp = random_turns(rng, "h", 4, 20.0)
    max_end = max([0.0] + [e for _, _, e in ref + hyp])
    frames = math.ceil(max_end / step) + 1
    ref_labels, r = activity(ref, frames, step)
    hyp_labels, h = activity(hyp, frames, step)
    overlap = h.T.astype(np.int64) @ r.astype(np.int64)
    mapping = {}
    if overlap.size:
        rows, cols = linear_sum_assignment(overlap, maximize=True)
        for i, j in zip(rows, cols):
            if overlap[i, j] > 0:
                mapping[i] = j
    scored = np.ones(frames, dtype=bool)
    if collar > 0:
        for _, start, end in ref:
            if start < end:
                for t in (start, end):
                    lo = max(0, math.floor((t - collar / 2) / step))
                    hi = min(frames, math.ceil((t + collar / 2) / step))
                    scored[lo:hi] = False
    n_ref = r.sum(axis=1)
    n_hyp = h.sum(axis=1)
    correct = np.zeros(frames, dtype=np.int64)
    for i, j in mapping.items():
        correct += h[:, i] & r[:, j]
    miss = np.maximum(0, n_ref - n_hyp)[scored].sum() * step
    false_alarm = np.maximum(0, n_hyp - n_ref)[scored].sum() * step
    confusion = (np.minimum(n_ref, n_hyp) - correct)[scored].sum() * step
    total = n_ref[scored].sum() * step
    der = (false_alarm + miss + confusion) / total if total > 0 else 0.0
    out.write(f"der {step!r} {collar!r}\n")
    for name, turns in (("ref", ref), ("hyp", hyp)):
        out.write(f"{name} {len(turns)}\n")
        for label, start, end in turns:
            out.write(f"{label} {start!r} {end!r}\n")
    out.write(f"expect {float(der)!r} {float(confusion)!r} {float(false_alarm)!r} "
              f"{float(miss)!r} {float(total)!r}\n")
    out.write(f"mapping {len(mapping)}\n")
    for i, j in sorted(mapping.items()):
        out.write(f"{hyp_labels[i]} {ref_labels[j]}\n")


def main():
    kind, seed, count, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    rng = np.random.default_rng(seed)
    make = assignment_case if kind == "assignment" else der_case
    with open(output, "w", encoding="utf-8") as out:
        for _ in range(count):
            make(rng, out)


if __name__ == "__main__":
    main()
