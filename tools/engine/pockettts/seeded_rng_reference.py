#!/usr/bin/python3
"""Prints the reference draws the seeded generator's tests compare against: the published
xoshiro256** algorithm, written out in Python from its reference C, seeded by SplitMix64, with
the bounded draw and the Box-Muller noise of the flow decoder."""
import sys

MASK = (1 << 64) - 1


def splitmix64(seed, count):
    out = []
    state = seed
    for _ in range(count):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        out.append(z ^ (z >> 31))
    return out


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


def xoshiro256starstar(seed, count):
    s = splitmix64(seed, 4)
    out = []
    for _ in range(count):
        result = (rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        out.append(result)
    return out




def bounded_draws(draw, bound, count):
    """Lemire's unbiased bounded draw on the low 32 bits of each output."""
    out = []
    for _ in range(count):
        m = (draw() & 0xFFFFFFFF) * bound
        low = m & 0xFFFFFFFF
        if low < bound:
            threshold = ((1 << 32) - bound) % bound
            while low < threshold:
                m = (draw() & 0xFFFFFFFF) * bound
                low = m & 0xFFFFFFFF
        out.append(m >> 32)
    return out


def flow_noise(seed, temperature):
    """The flow decoder's 32 Box-Muller values in single precision, as numpy computes them."""
    import numpy as np
    values = iter(xoshiro256starstar(seed, 1000))
    draws = bounded_draws(lambda: next(values), (1 << 24) + 1, 64)
    f = np.float32
    scale = np.sqrt(f(temperature))
    noise = []
    for k1, k2 in zip(draws[0::2], draws[1::2]):
        x1 = f(k1) * f(2.0 ** -24) + f(1.401298e-45)
        x2 = f(k2) * f(2.0 ** -24)
        noise.append(np.cos(f(6.2831850) * x2) * np.sqrt(f(-2.0) * np.log(x1)) * scale)
    return draws, noise


if __name__ == "__main__":
    for seed in (int(arg, 0) for arg in sys.argv[1:] or ["0", "42"]):
        print(seed, "splitmix64", splitmix64(seed, 4))
        print(seed, "xoshiro256**", xoshiro256starstar(seed, 5))
        draws, noise = flow_noise(seed, 0.7)
        print(seed, "bounded draws", draws[:6])
        print(seed, "noise at 0.7", ", ".join("%.9g" % value for value in noise[:8]))
