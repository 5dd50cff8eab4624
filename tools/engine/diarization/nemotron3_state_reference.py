"""A numpy transcription of the Nemotron 3 speaker-cache and FIFO update, run on random steps.

    python3 nemotron3_state_reference.py OUT SEED STEPS S E U L FIFO PERIOD LC LEN RC

Writes, for each step i, the step's inputs and what the update leaves behind, as raw float32
files in OUT: step<i>_embeddings (W x E), step<i>_predictions (P x S), step<i>_highres
(P*U x S), step<i>_meta (chunk length, lc, rc as floats), and after the step
step<i>_result (the 10 ms rows it returns), step<i>_spkcache, step<i>_spkcache_preds,
step<i>_fifo, step<i>_fifo_preds and step<i>_lengths (cache length, FIFO length, compressed).
Scores are computed in float32 in the order the update writes them."""

import os
import sys

import numpy as np

F32 = np.float32
LN2 = F32(0.6931472)
THRESHOLD = F32(0.25)
BOOST_LATEST = F32(0.05)
STRONG, WEAK, MIN_POS = F32(0.75), F32(1.5), F32(0.5)
SILENCE_FRAMES = 1
MAX_INDEX = 99999


def log_scores(preds):
    n, s = preds.shape
    high = np.finfo(F32).max
    scores = np.zeros((n, s), F32)
    for frame in range(n):
        log_not = [np.log(np.clip(F32(1) - preds[frame, k], THRESHOLD, high)) for k in range(s)]
        total = F32(0)
        for value in log_not:
            total = F32(total + value)
        for k in range(s):
            a = np.log(np.clip(preds[frame, k], THRESHOLD, high))
            scores[frame, k] = F32(F32(F32(a - log_not[k]) + total) + LN2)
    return scores


def disable_low(preds, scores, min_pos):
    positives = ((preds > 0.5) & (scores > 0)).sum(axis=0)
    out = scores.copy()
    for frame in range(preds.shape[0]):
        for k in range(preds.shape[1]):
            if not preds[frame, k] > 0.5:
                out[frame, k] = -np.inf
            elif out[frame, k] <= 0 and positives[k] >= min_pos:
                out[frame, k] = -np.inf
    return out


def boost_top(scores, count, scale):
    n, s = scores.shape
    if count <= 0 or n <= 0:
        return scores
    for k in range(s):
        frames = [f for f in range(n) if scores[f, k] != -np.inf]
        frames.sort(key=lambda f: (-scores[f, k], f))
        for f in frames[:min(count, n)]:
            scores[f, k] = F32(scores[f, k] + F32(scale) * LN2)
    return scores


def top_k(scores, cache_len):
    m, s = scores.shape
    real = m - SILENCE_FRAMES
    k = min(m * s, cache_len)
    flat = [(frame + m * spk) for spk in range(s) for frame in range(m)]
    flat.sort(key=lambda i: (-scores[i % m, i // m], i))
    slots = [MAX_INDEX] * cache_len
    written = 0
    for i in flat[:k]:
        if scores[i % m, i // m] != -np.inf:
            slots[written] = i
            written += 1
    slots.sort()
    indices, disabled = [], []
    for slot in slots:
        frame = -1 if slot == MAX_INDEX else slot % m
        if frame < 0 or frame >= real:
            indices.append(0)
            disabled.append(True)
        else:
            indices.append(frame)
            disabled.append(False)
    return indices, disabled


def compress(embeddings, preds, cache_len, silence):
    n, s = preds.shape
    budget = F32(cache_len // s - SILENCE_FRAMES)
    count = lambda rate: int(F32(rate * budget))  # noqa: E731
    scores = disable_low(preds, log_scores(preds), count(MIN_POS))
    if BOOST_LATEST > 0 and cache_len < n:
        for frame in range(cache_len, n):
            for k in range(s):
                if scores[frame, k] != -np.inf:
                    scores[frame, k] = F32(scores[frame, k] + BOOST_LATEST)
    scores = boost_top(scores, count(STRONG), 2)
    scores = boost_top(scores, count(WEAK), 1)
    scores = np.concatenate([scores, np.full((SILENCE_FRAMES, s), np.inf, F32)])
    indices, disabled = top_k(scores, cache_len)
    new_emb = np.zeros((cache_len, embeddings.shape[1]), F32)
    new_preds = np.zeros((cache_len, s), F32)
    for i, (frame, off) in enumerate(zip(indices, disabled)):
        if off:
            new_emb[i] = silence
        else:
            new_emb[i] = embeddings[frame]
            new_preds[i] = preds[frame]
    return new_emb, new_preds


def main():
    out = sys.argv[1]
    seed, steps, s, e, u, cache_len, fifo_len, period, lc_max, length, rc_max = (
        int(v) for v in sys.argv[2:13])
    rng = np.random.default_rng(seed)
    w = lc_max + length + rc_max
    p = cache_len + fifo_len + w
    silence = np.full(e, F32(-0.5), F32)
    spkcache = np.zeros((cache_len, e), F32)
    spkcache_preds = np.zeros((cache_len, s), F32)
    fifo = np.zeros((fifo_len, e), F32)
    fifo_preds = np.zeros((fifo_len, s), F32)
    c = f = 0
    compressed = False
    os.makedirs(out, exist_ok=True)

    def save(name, values):
        np.asarray(values, F32).tofile(os.path.join(out, name))

    for step in range(steps):
        lc = int(rng.integers(0, lc_max + 1)) if step > 0 else 0
        rc = int(rng.integers(0, rc_max + 1))
        chunk_length = int(rng.integers(0, w + 1)) if step % 7 == 3 else w - rc_max + rc
        embeddings = rng.standard_normal((w, e)).astype(F32)
        preds = (rng.random((p, s)) ** 2).astype(F32)
        preds[rng.random((p, s)) < 0.2] = F32(0.9)
        highres = rng.random((p * u, s)).astype(F32)
        save("step%d_embeddings" % step, embeddings)
        save("step%d_predictions" % step, preds)
        save("step%d_highres" % step, highres)
        save("step%d_meta" % step, [chunk_length, lc, rc])

        core = w - lc - rc
        v = min(max(chunk_length - lc, 0), core)
        cache_p = preds[:c]
        fresh_fifo_p = preds[c:c + f]
        core_p = preds[c + f + lc:c + f + lc + v]
        result = highres[u * (c + f + lc):u * (c + f + lc) + v * u]
        queue = np.concatenate([fifo[:f], embeddings[lc:lc + v]])
        queue_p = np.concatenate([fresh_fifo_p, core_p])
        k = f + v
        if v == 0:
            popped = f
        elif k > fifo_len:
            popped = min(max(period, k - fifo_len), k)
        else:
            popped = 0
        fifo = np.zeros((fifo_len, e), F32)
        fifo[:k - popped] = queue[popped:]
        fifo_preds = np.zeros((fifo_len, s), F32)
        fifo_preds[:k - popped] = queue_p[popped:]
        f = k - popped
        n = c + popped
        if n > cache_len:
            emb = np.concatenate([spkcache[:c], queue[:popped]])
            old = spkcache_preds[:c] if compressed else cache_p
            pr = np.concatenate([old, queue_p[:popped]])
            spkcache, spkcache_preds = compress(emb, pr, cache_len, silence)
            c = cache_len
            compressed = True
        elif popped > 0:
            spkcache[c:n] = queue[:popped]
            spkcache_preds[c:n] = queue_p[:popped]
            c = n
        save("step%d_result" % step, result)
        save("step%d_spkcache" % step, spkcache)
        save("step%d_spkcache_preds" % step, spkcache_preds)
        save("step%d_fifo" % step, fifo)
        save("step%d_fifo_preds" % step, fifo_preds)
        save("step%d_lengths" % step, [c, f, 1 if compressed else 0])


if __name__ == "__main__":
    main()
