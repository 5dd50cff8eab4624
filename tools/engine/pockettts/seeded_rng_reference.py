#!/usr/bin/python3
"""Prints the reference draws the seeded generator's test compares against: the published
xoshiro256** algorithm, written out in Python from its reference C, seeded by SplitMix64."""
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


if __name__ == "__main__":
    for seed in (int(arg, 0) for arg in sys.argv[1:] or ["0", "42"]):
        print(seed, "splitmix64", splitmix64(seed, 4))
        print(seed, "xoshiro256**", xoshiro256starstar(seed, 5))
