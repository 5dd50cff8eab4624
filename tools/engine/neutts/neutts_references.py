#!/usr/bin/env python3
"""References for the NeuTTS-2E tests, written by code nobody on the engine wrote:

    neutts_references.py OUTPUT_FOLDER

top_k.json: top-k draws by a plain Python transliteration of the sampling rule (single
precision through numpy, SplitMix64 from its published definition) for a table of logit rows,
k, excluded token, temperature and seed, several draws in a row from one generator.
nfkc.json: texts and their compatibility composition by Python's unicodedata.
"""

import json
import os
import sys
import unicodedata

import numpy as np

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return np.float32((self.next() >> 11) * 2.0 ** -53)


def sample_top_k(logits, k, excluded, rng, temperature):
    k = min(k, len(logits))
    values = [np.float32(-np.inf)] * k
    ids = [-1] * k
    slot = 0
    for i, logit in enumerate(logits):
        if i == excluded:
            continue
        logit = np.float32(logit)
        if logit > values[slot]:
            values[slot] = logit
            ids[slot] = i
            if k > 1:
                smallest = min(values)
                slot = values.index(smallest)
    filled = sum(1 for ident in ids if ident >= 0)
    if filled == 0:
        return None
    largest = max(values)
    inverse = np.float32(1.0) / max(np.float32(temperature), np.float32(1e-6))
    weights = [np.float32(np.exp(np.float64(np.float32((v - largest) * inverse))))
               for v in values]
    total = np.float32(0)
    for weight in weights:
        total = np.float32(total + weight)
    if not total > 0:
        return ids[0]
    weights = [np.float32(w / total) for w in weights]
    u = rng.uniform()
    for j in range(k):
        u = np.float32(u - weights[j])
        if u <= 0:
            return ids[j]
    return ids[filled - 1]


def top_k_cases():
    generator = np.random.default_rng(7)
    cases = []
    for size, k, excluded, temperature, seed in [
            (200, 50, None, 1.0, 0), (200, 50, 3, 0.7, 42), (64, 1, None, 1.0, 9),
            (30, 50, None, 1.0, 123), (1000, 10, 5, 1.5, 2 ** 64 - 1), (12, 4, 0, 0.0, 77),
            (500, 100, 250, 0.3, 31337)]:
        logits = (generator.standard_normal(size) * 3).astype(np.float32)
        rng = SplitMix64(seed)
        draws = [sample_top_k(logits, k, excluded, rng, temperature) for _ in range(20)]
        cases.append({"logits": [float(v) for v in logits], "k": k, "excluded": excluded,
                      "temperature": temperature, "seed": str(seed), "draws": draws})
    return cases


NFKC_TEXTS = [
    "\uff28\uff45\uff4c\uff4c\uff4f",  # full-width letters
    "\ufb01ne \ufb02ow",  # ligatures
    "caf\u0065\u0301",  # combining accent
    "\u2460 \u00bd \u2167",  # circled, fraction, roman numeral
    "x\u00b2 + \u33a1",  # superscript, square metre
    "\u3000spaced\u00a0out",  # ideographic and no-break spaces
    "\uff76\uff9e\uff7a",  # half-width katakana
    "plain text",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "top_k.json"), "w") as out:
        json.dump(top_k_cases(), out)
    with open(os.path.join(folder, "nfkc.json"), "w") as out:
        json.dump([{"text": text, "nfkc": unicodedata.normalize("NFKC", text)}
                   for text in NFKC_TEXTS], out, ensure_ascii=False)


if __name__ == "__main__":
    main()
