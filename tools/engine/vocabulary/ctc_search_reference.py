"""Exhaustive numpy references for the CTC keyword alignment and the prefix beam search, on small
random log-probability matrices.

    python3 tools/engine/vocabulary/ctc_search_reference.py OUT.json

Alignment cases hold the rows, the keyword (-1 is a wildcard, repeats and ids outside the rows
included), the blank id and, for every row t and keyword length l, the best score of any CTC path
over frames [start, t) that starts on the first keyword symbol and ends on symbol l or the blank
after it (null when no path exists), with the start and end frames of that path. Every labelling
of the frames with expanded states is scored at once and the invalid ones are masked out.

Beam cases hold log-softmax rows (T <= 6, V <= 4), the blank id and the collapsed id sequence of
highest total probability, summed over all V^T frame labellings."""

import itertools
import json
import sys

import numpy as np

BLANK = None


def expanded(keyword):
    symbols = [BLANK]
    for token in keyword:
        symbols += [token, BLANK]
    return symbols


def emissions(rows, symbols, blank):
    """[frames, states] log-probabilities of emitting each expanded symbol in each frame."""
    frames, width = rows.shape
    table = np.empty((frames, len(symbols)))
    for s, symbol in enumerate(symbols):
        if symbol is BLANK:
            table[:, s] = rows[:, blank] if 0 <= blank < width else 0.0
        elif symbol == -1:
            table[:, s] = 0.0
        elif 0 <= symbol < width:
            table[:, s] = rows[:, symbol]
        else:
            table[:, s] = -np.inf
    return table


def valid_steps(symbols):
    """[from, to] mask of the moves the CTC topology allows: stay, advance, and the skip over a
    blank into a token that differs from the one before (a wildcard may not follow a wildcard)."""
    n = len(symbols)
    allowed = np.zeros((n, n), dtype=bool)
    for s in range(n):
        allowed[s, s] = True
        if s + 1 < n:
            allowed[s, s + 1] = True
        if s + 2 < n:
            here, before = symbols[s + 2], symbols[s]
            if here is BLANK:
                continue
            if here == -1 and before == -1:
                continue
            if here != -1 and here == before:
                continue
            allowed[s, s + 2] = True
    return allowed


def best_paths(rows, keyword, blank):
    symbols = expanded(keyword)
    emit = emissions(rows, symbols, blank)
    allowed = valid_steps(symbols)
    frames = rows.shape[0]
    states = np.arange(1, len(symbols))
    best = [[None] * (len(keyword) + 1) for _ in range(frames + 1)]
    for length in range(1, frames + 1):
        paths = np.array(list(itertools.product(states, repeat=length)))
        ok = paths[:, 0] == 1
        for step in range(1, length):
            ok &= allowed[paths[:, step - 1], paths[:, step]]
        paths = paths[ok]
        for start in range(0, frames - length + 1):
            t = start + length
            scores = emit[np.arange(start, t)[None, :], paths].sum(axis=1)
            last = paths[:, -1]
            for l in range(1, len(keyword) + 1):
                ends = (last == 2 * l - 1) | (last == 2 * l)
                candidates = np.where(ends & np.isfinite(scores))[0]
                if candidates.size == 0:
                    continue
                winner = candidates[np.argmax(scores[candidates])]
                score = float(scores[winner])
                emitting = [i for i, s in enumerate(paths[winner]) if symbols[s] is not BLANK]
                entry = (score, start, start + emitting[-1] + 1)
                if best[t][l] is None or score > best[t][l][0]:
                    best[t][l] = entry
    return best


def log_softmax(x):
    x = x - x.max(axis=1, keepdims=True)
    return x - np.log(np.exp(x).sum(axis=1, keepdims=True))


def most_probable_sequence(rows, blank):
    frames, width = rows.shape
    labellings = np.array(list(itertools.product(range(width), repeat=frames)))
    probability = np.exp(rows[np.arange(frames)[None, :], labellings].sum(axis=1))
    totals = {}
    for labelling, p in zip(labellings, probability):
        collapsed = tuple(int(k) for i, k in enumerate(labelling)
                          if k != blank and (i == 0 or k != labelling[i - 1]))
        totals[collapsed] = totals.get(collapsed, 0.0) + p
    ranked = sorted(totals.values(), reverse=True)
    best = max(totals, key=totals.get)
    # A near tie would let float32 rounding pick either; such draws are left out.
    return list(best), len(ranked) == 1 or ranked[0] - ranked[1] > 1e-4 * ranked[0]


def main():
    rng = np.random.default_rng(5)
    ids = [0, 1, 2, -1, 0, 1, 7]
    alignment = []
    for _ in range(150):
        frames = int(rng.integers(1, 7))
        n = int(rng.integers(1, 4))
        blank = -1 if rng.integers(4) == 0 else 3
        rows = rng.uniform(-8, 0, size=(frames, 4)).astype(np.float32)
        keyword = [int(ids[k]) for k in rng.integers(len(ids), size=n)]
        best = best_paths(rows.astype(np.float64), keyword, blank)
        alignment.append({"rows": rows.tolist(), "keyword": keyword, "blank": blank,
                          "best": [[None if b is None else list(b) for b in row[1:]]
                                   for row in best]})
    beam = []
    while len(beam) < 150:
        frames = int(rng.integers(1, 7))
        width = int(rng.integers(2, 5))
        blank = int(rng.integers(width))
        rows = log_softmax(rng.uniform(-4, 2, size=(frames, width))).astype(np.float32)
        sequence, clear = most_probable_sequence(rows.astype(np.float64), blank)
        if clear:
            beam.append({"rows": rows.tolist(), "blank": blank, "best": sequence})
    with open(sys.argv[1], "w") as out:
        json.dump({"alignment": alignment, "beam": beam}, out)


if __name__ == "__main__":
    main()
