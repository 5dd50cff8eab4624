#!/usr/bin/python3
"""Reference values for the voice-cloning engine's solver tests: the seeded noise (SplitMix64,
53-bit uniforms, Box–Muller cosine term) transliterated into Python, and four anchor-Euler
steps in numpy with a velocity linear in x and t (v = 0.5 x + t), from that noise.

usage: luxtts_solver_reference.py   (prints C++ initialisers for the test's tables)
"""
import math
import sys

import numpy as np

MASK = (1 << 64) - 1


def splitmix64(seed):
    state = seed
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def noise(seed, count):
    draws = splitmix64(seed if seed != 0 else 0xDEADBEEFCAFEBABE)
    values = []
    for _ in range(count):
        u1 = max((next(draws) >> 11) * 2.0 ** -53, sys.float_info.min)
        u2 = max((next(draws) >> 11) * 2.0 ** -53, sys.float_info.min)
        values.append(np.float32(math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)))
    return np.array(values, dtype=np.float32)


def solve(x):
    steps = [0.5 * (j / 4) / (1 + (0.5 - 1) * (j / 4)) for j in range(5)]
    x = x.astype(np.float32)
    for i in range(4):
        t_cur, t_next = np.float32(steps[i]), np.float32(steps[i + 1])
        v = (np.float32(0.5) * x + t_cur).astype(np.float32)
        x1 = x + (np.float32(1) - t_cur) * v
        if i == 3:
            return x1
        x0 = x - t_cur * v
        x = (np.float32(1) - t_next) * x0 + t_next * x1


def main():
    for seed in (0, 42):
        print("seed", seed, ", ".join(repr(float(v)) + "F" for v in noise(seed, 6)))
    print("solved seed 42", ", ".join(repr(float(v)) + "F" for v in solve(noise(42, 6))))
    # The first generated frame of a pass with 10 prompt frames starts at value 1000.
    print("solved seed 42 from 1000",
          ", ".join(repr(float(v)) + "F" for v in solve(noise(42, 1006)[1000:])))


if __name__ == "__main__":
    main()
