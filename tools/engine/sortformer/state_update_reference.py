#!/usr/bin/python3
"""A numpy transcription of the Sortformer streaming state update and speaker-cache
compression, run on random embeddings and activities.

usage: state_update_reference.py SEED CHUNKS CHUNK_LEN LEFT RIGHT FIFO_LEN CACHE_LEN PERIOD
                                 SILENCE_SLOTS OUTPUT_FOLDER

Writes, per step i: chunk_i.f32 and preds_i.f32 (the inputs), confirmed_i.f32 and
tentative_i.f32, and the state after the step: spkcache_i.f32, spkcache_preds_i.f32 (when
present), fifo_i.f32, fifo_preds_i.f32, mean_i.f32. steps.txt holds one line per step:
left right spkcacheLength fifoLength silenceFrameCount hasSpkcachePreds.
"""

import os
import sys

import numpy as np

N = 4
D = 512
SILENCE_THRESHOLD = np.float32(0.2)
PRED_SCORE_THRESHOLD = np.float32(0.25)
BOOST_LATEST = np.float32(0.05)
STRONG_RATE = np.float32(0.75)
WEAK_RATE = np.float32(1.5)
POSITIVE_RATE = np.float32(0.5)
LN2 = np.float32(0.6931472)
MAX_INDEX = 99999


def log32(values):
    """Correctly rounded single-precision logarithms, as the C library gives them."""
    return np.log(values.astype(np.float64)).astype(np.float32)


def log1p32(values):
    return np.log1p(values.astype(np.float64)).astype(np.float32)


def compress(state, cache_len, silence_slots):
    preds = state["spkcache_preds"].reshape(-1, N)
    n = preds.shape[0]
    per_speaker = cache_len // N - silence_slots
    strong = int(np.float32(per_speaker) * STRONG_RATE)
    weak = int(np.float32(per_speaker) * WEAK_RATE)
    positive = int(np.float32(per_speaker) * POSITIVE_RATE)

    active = log32(np.maximum(preds, PRED_SCORE_THRESHOLD))
    silent = log1p32(-np.minimum(np.maximum(preds, np.float32(0)), np.float32(1) - PRED_SCORE_THRESHOLD))
    silent_sum = silent[:, 0] + silent[:, 1] + silent[:, 2] + silent[:, 3]
    scores = (active - silent + LN2) + silent_sum[:, None]

    positives = ((preds > 0.5) & (scores > 0)).sum(axis=0)
    for f in range(n):
        for s in range(N):
            if preds[f, s] <= 0.5:
                scores[f, s] = -np.inf
            elif scores[f, s] <= 0 and positives[s] >= positive:
                scores[f, s] = -np.inf
    scores[cache_len:, :] += BOOST_LATEST

    for quota, amount in ((strong, np.float32(2) * LN2), (weak, LN2)):
        if n > 0 and quota >= 1:
            for s in range(N):
                frames = [f for f in range(n) if scores[f, s] != -np.inf]
                frames.sort(key=lambda f: (-scores[f, s], f))
                for f in frames[: min(n, quota)]:
                    scores[f, s] += amount

    padded = n + silence_slots
    values = []
    for s in range(N):
        for f in range(padded):
            values.append((np.inf if f >= n else scores[f, s], s * padded + f))
    values.sort(key=lambda item: (-item[0], item[1]))
    kept = values[: min(len(values), cache_len)]
    slots = [MAX_INDEX if value == -np.inf else flat for value, flat in kept]
    slots += [MAX_INDEX] * (cache_len - len(slots))
    slots.sort()

    cache = state["spkcache"].reshape(-1, D)
    new_cache = []
    new_preds = []
    for slot in slots:
        frame = n if slot == MAX_INDEX else slot % padded
        if frame >= n:
            new_cache.append(state["mean"].copy())
            new_preds.append(np.zeros(N, np.float32))
        else:
            new_cache.append(cache[frame])
            new_preds.append(preds[frame])
    state["spkcache"] = np.concatenate(new_cache).astype(np.float32)
    state["spkcache_preds"] = np.concatenate(new_preds).astype(np.float32)
    state["spkcache_length"] = cache_len


def update(state, chunk, preds, left, right, fifo_len, cache_len, period, silence_slots):
    s_len = state["spkcache_length"]
    f_len = state["fifo_length"]
    if f_len > 0:
        state["fifo_preds"] = preds[N * s_len : N * (s_len + f_len)].copy()
    frames = chunk.size // D
    core = frames - left - right
    core_embeddings = chunk[D * left : D * (left + core)]
    before = s_len + f_len + left
    confirmed = preds[N * before : N * (before + core)].copy()
    tentative = preds[N * (before + core) : N * (before + core + right)].copy()

    state["fifo"] = np.concatenate([state["fifo"], core_embeddings])
    state["fifo_length"] = f_len + core
    state["fifo_preds"] = confirmed.copy() if state["fifo_preds"] is None else np.concatenate(
        [state["fifo_preds"], confirmed])

    if state["fifo_length"] > fifo_len:
        popped = min(state["fifo_length"], max(period, state["fifo_length"] - fifo_len))
        popped_embeddings = state["fifo"][: popped * D]
        popped_preds = state["fifo_preds"][: popped * N]
        for frame in range(popped):
            activity = np.float32(0)
            for s in range(N):
                if frame * N + s < popped_preds.size:
                    activity = np.float32(activity + popped_preds[frame * N + s])
            if activity < SILENCE_THRESHOLD:
                k = np.float32(state["silence_count"])
                x = popped_embeddings[frame * D : (frame + 1) * D]
                state["mean"] = ((state["mean"] * k + x) / (k + np.float32(1))).astype(np.float32)
                state["silence_count"] += 1
        state["fifo"] = state["fifo"][popped * D :]
        state["fifo_preds"] = state["fifo_preds"][popped * N :]
        state["fifo_length"] -= popped
        state["spkcache"] = np.concatenate([state["spkcache"], popped_embeddings])
        state["spkcache_length"] += popped
        if state["spkcache_preds"] is not None:
            state["spkcache_preds"] = np.concatenate([state["spkcache_preds"], popped_preds])
        if state["spkcache_length"] > cache_len:
            if state["spkcache_preds"] is None:
                state["spkcache_preds"] = np.concatenate([preds[: N * s_len], popped_preds])
            compress(state, cache_len, silence_slots)
    return confirmed, tentative


def random_activities(rng, frames):
    """Frames of silence, one speaker, two speakers at once, or anything."""
    values = np.empty((frames, N), np.float32)
    for f in range(frames):
        kind = rng.integers(0, 4)
        if kind == 0:
            values[f] = rng.uniform(0.0, 0.05, N)
        elif kind == 1:
            values[f] = rng.uniform(0.0, 0.3, N)
            values[f, rng.integers(0, N)] = rng.uniform(0.5, 1.0)
        elif kind == 2:
            values[f] = rng.uniform(0.0, 0.3, N)
            pair = rng.choice(N, 2, replace=False)
            values[f, pair] = rng.uniform(0.5, 1.0, 2)
        else:
            values[f] = rng.uniform(0.0, 1.0, N)
    return values.reshape(-1)


def main():
    seed, chunks, chunk_len, left, right, fifo_len, cache_len, period, silence_slots = map(
        int, sys.argv[1:10])
    folder = sys.argv[10]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    state = {"spkcache": np.zeros(0, np.float32), "spkcache_length": 0, "spkcache_preds": None,
             "fifo": np.zeros(0, np.float32), "fifo_length": 0, "fifo_preds": None,
             "mean": np.zeros(D, np.float32), "silence_count": 0}
    lines = []
    for i in range(chunks):
        step_left = 0 if i == 0 else left
        frames = step_left + chunk_len + right
        chunk = rng.standard_normal(frames * D).astype(np.float32)
        preds = random_activities(rng, state["spkcache_length"] + state["fifo_length"] + frames)
        chunk.tofile(os.path.join(folder, f"chunk_{i}.f32"))
        preds.tofile(os.path.join(folder, f"preds_{i}.f32"))
        confirmed, tentative = update(state, chunk, preds, step_left, right, fifo_len, cache_len,
                                      period, silence_slots)
        confirmed.tofile(os.path.join(folder, f"confirmed_{i}.f32"))
        tentative.tofile(os.path.join(folder, f"tentative_{i}.f32"))
        state["spkcache"].tofile(os.path.join(folder, f"spkcache_{i}.f32"))
        if state["spkcache_preds"] is not None:
            state["spkcache_preds"].tofile(os.path.join(folder, f"spkcache_preds_{i}.f32"))
        state["fifo"].tofile(os.path.join(folder, f"fifo_{i}.f32"))
        state["fifo_preds"].tofile(os.path.join(folder, f"fifo_preds_{i}.f32"))
        state["mean"].tofile(os.path.join(folder, f"mean_{i}.f32"))
        lines.append(f"{step_left} {right} {state['spkcache_length']} {state['fifo_length']} "
                     f"{state['silence_count']} {int(state['spkcache_preds'] is not None)}")
    with open(os.path.join(folder, "steps.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
