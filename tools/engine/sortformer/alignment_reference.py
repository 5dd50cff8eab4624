#!/usr/bin/python3
"""Speaker alignment of two blocks of activities by scipy's linear_sum_assignment.

usage: alignment_reference.py SEED CASES OUTPUT

Writes CASES records to OUTPUT, each: int32 L, then L x 4 float32 values of the merged block,
L x 4 of the new window's block, and four int32: for each slot of the new window the merged slot
it continues (the assignment that maximises the summed products of matched slots).
"""

import struct
import sys

import numpy as np
from scipy.optimize import linear_sum_assignment

SPEAKERS = 4


def main():
    seed, cases = int(sys.argv[1]), int(sys.argv[2])
    rng = np.random.default_rng(seed)
    with open(sys.argv[3], "wb") as out:
        for _ in range(cases):
            frames = int(rng.integers(1, 101))
            previous = rng.uniform(0, 1, (frames, SPEAKERS)).astype(np.float32)
            # Some slots silent, as real activities often are.
            previous[rng.uniform(0, 1, previous.shape) < 0.3] = 0
            truth = rng.permutation(SPEAKERS)
            noisy = previous[:, truth] + rng.uniform(0, 0.4, (frames, SPEAKERS))
            new = np.clip(noisy, 0, 1).astype(np.float32)
            similarity = previous.astype(np.float64).T @ new.astype(np.float64)
            rows, cols = linear_sum_assignment(similarity, maximize=True)
            slot_of = np.zeros(SPEAKERS, np.int32)
            slot_of[cols] = rows
            out.write(struct.pack("<i", frames))
            out.write(previous.astype("<f4").tobytes())
            out.write(new.astype("<f4").tobytes())
            out.write(slot_of.astype("<i4").tobytes())


if __name__ == "__main__":
    main()
