#!/usr/bin/env python3
"""Clustering cases with their answers from scipy, fastcluster, scikit-learn and numpy.

Usage: offline_clustering_reference.py MODE SEED OUTPUT [ARGS...]

Every number is written in Python's repr (locale-free), values of a row separated by spaces.
  linkage N D THRESHOLD: "points N D", N rows; "scipy" then N-1 linkage rows of scipy's
      linkage(method='centroid'); "fastcluster" and its N-1 rows; "labels" and one line, the
      top-down cut of scipy's tree at THRESHOLD, numbered by first appearance.
  kmeans N K: "points N D", N rows of separated blobs; "labels" and sklearn KMeans' labels.
  vbx N D S: "points N D", N rows; "psi" and D values; "warm" and N labels; "params" FA FB TOL
      MAXIT; "gamma" N rows; "pi" one row; "elbos" one row (a numpy transcription of VBx).
  speakers N: "points N 128" of three PLDA speakers; "psi"; "truth" and N labels.
  ari OUTPUT LABELS_A LABELS_B: writes sklearn's adjusted_rand_score of two label files.
  interp N R: "source" and N values; "resampled" and numpy.interp of them at the R positions
      (j + 0.5) / (R / N) - 0.5 taken in single precision.
  logsoftmax F C: "scores" F rows of C values; "logprobs" scipy.special.log_softmax of each row.
  psi COUNT PATH: writes a PLDA parameter file of COUNT values to PATH; "psi" and the values.
"""
import sys

import numpy as np


def write_rows(out, rows):
    for row in rows:
        out.write(" ".join(repr(float(v)) for v in row) + "\n")


def unit_points(rng, n, d):
    x = rng.normal(size=(n, d))
    return x / np.linalg.norm(x, axis=1, keepdims=True)


def top_down_cut(z, n, threshold):
    left = [-1] * (2 * n - 1)
    right = [-1] * (2 * n - 1)
    height = [0.0] * (2 * n - 1)
    for i, row in enumerate(z):
        left[n + i], right[n + i], height[n + i] = int(row[0]), int(row[1]), float(row[2])
    labels = [-1] * n
    nxt = 0
    stack = [2 * n - 2]
    while stack:
        node = stack.pop()
        if node < 0:
            continue
        if node < n:
            if labels[node] < 0:
                labels[node] = nxt
                nxt += 1
            continue
        if height[node] <= threshold:
            below = [node]
            while below:
                m = below.pop()
                if m < n:
                    labels[m] = nxt
                else:
                    below += [left[m], right[m]]
            nxt += 1
            continue
        stack += [left[node], right[node]]
    seen = {}
    return [seen.setdefault(label, len(seen)) for label in labels]


def linkage_case(rng, out, n, d, threshold):
    from scipy.cluster.hierarchy import linkage
    import fastcluster
    x = unit_points(rng, n, d)
    out.write(f"points {n} {d}\n")
    write_rows(out, x)
    z = linkage(x, method="centroid")
    out.write("scipy\n")
    write_rows(out, z)
    out.write("fastcluster\n")
    write_rows(out, fastcluster.linkage(x, method="centroid"))
    out.write("labels\n" + " ".join(str(v) for v in top_down_cut(z, n, threshold)) + "\n")


def kmeans_case(rng, out, n, k):
    from sklearn.cluster import KMeans
    d = 16
    centres = unit_points(rng, k, d) * 4.0
    x = np.array([centres[i % k] + rng.normal(scale=0.05, size=d) for i in range(n)])
    out.write(f"points {n} {d}\n")
    write_rows(out, x)
    unit = x / np.linalg.norm(x, axis=1, keepdims=True)
    labels = KMeans(n_clusters=k, n_init=10, random_state=0).fit_predict(unit)
    out.write("labels\n" + " ".join(str(int(v)) for v in labels) + "\n")


def vbx_reference(x, psi, gamma, tol, fa, fb, smoothing, max_iters):
    n, d = x.shape
    s = gamma.shape[1]
    g = smoothing * gamma
    g = np.exp(g - g.max(axis=1, keepdims=True))
    gamma = g / g.sum(axis=1, keepdims=True)
    gamma = gamma / gamma.sum(axis=1, keepdims=True)
    pi = np.full(s, 1.0 / s)
    phi = np.maximum(psi, 1e-12)
    rho = x * np.sqrt(phi)
    G = -0.5 * (np.sum(x ** 2, axis=1) + d * np.log(2 * np.pi))
    elbos = []
    for k in range(max_iters):
        counts = gamma.sum(axis=0)
        inv_l = 1.0 / (1 + fa / fb * counts[:, None] * phi[None, :])
        alpha = fa / fb * inv_l * (gamma.T @ rho)
        j = np.sum(phi[None, :] * (alpha ** 2 + inv_l), axis=1)
        log_p = fa * (rho @ alpha.T - 0.5 * j[None, :] + G[:, None])
        u = log_p + np.log(np.maximum(pi, 1e-8))[None, :]
        m = u.max(axis=1, keepdims=True)
        e = np.exp(u - m)
        z = e.sum(axis=1, keepdims=True)
        gamma = e / z
        L = (m + np.log(z))[:, 0]
        pi = gamma.sum(axis=0)
        pi = pi / pi.sum()
        elbo = L.sum() + fb * 0.5 * np.sum(np.log(inv_l) - inv_l - alpha ** 2 + 1)
        elbos.append(elbo)
        if k > 0 and abs(elbos[-1] - elbos[-2]) < tol:
            break
    return gamma, pi, elbos


def vbx_case(rng, out, n, d, s):
    x = rng.normal(size=(n, d)) * 2.0
    psi = rng.uniform(0.2, 5.0, size=d)
    warm = rng.integers(0, s, size=n)
    gamma0 = np.zeros((n, s))
    gamma0[np.arange(n), warm] = 1.0
    fa, fb, tol, max_iters = 0.07, 0.8, 1e-12, 12
    gamma, pi, elbos = vbx_reference(x, psi, gamma0, tol, fa, fb, 7.0, max_iters)
    out.write(f"points {n} {d}\n")
    write_rows(out, x)
    out.write("psi\n")
    write_rows(out, [psi])
    out.write("warm\n" + " ".join(str(int(v)) for v in warm) + "\n")
    out.write("params\n")
    write_rows(out, [[fa, fb, tol, max_iters]])
    out.write("gamma\n")
    write_rows(out, gamma)
    out.write("pi\n")
    write_rows(out, [pi])
    out.write("elbos\n")
    write_rows(out, [elbos])


def speakers_case(rng, out, n):
    d = 128
    psi = np.sort(rng.uniform(0.5, 40.0, size=d))[::-1]
    speakers = rng.normal(size=(3, d)) * np.sqrt(psi)
    truth = rng.integers(0, 3, size=n)
    x = speakers[truth] + rng.normal(size=(n, d))
    out.write(f"points {n} {d}\n")
    write_rows(out, x)
    out.write("psi\n")
    write_rows(out, [psi])
    out.write("truth\n" + " ".join(str(int(v)) for v in truth) + "\n")


def interp_case(rng, out, n, r):
    source = rng.uniform(0, 1, size=n).astype(np.float32)
    j = np.arange(r, dtype=np.float32)
    positions = (j + np.float32(0.5)) / (np.float32(r) / np.float32(n)) - np.float32(0.5)
    positions = np.clip(positions, 0, n - 1)
    out.write("source\n")
    write_rows(out, [source])
    out.write("resampled\n")
    write_rows(out, [np.interp(positions.astype(np.float64), np.arange(n), source.astype(np.float64))])


def logsoftmax_case(rng, out, frames, classes):
    from scipy.special import log_softmax
    scores = (rng.normal(size=(frames, classes)) * 4).astype(np.float32)
    out.write("scores\n")
    write_rows(out, scores)
    out.write("logprobs\n")
    write_rows(out, log_softmax(scores.astype(np.float64), axis=1))


def psi_case(rng, out, count, path):
    import base64
    import json
    psi = rng.uniform(0.1, 30.0, size=count).astype("<f4")
    text = base64.b64encode(psi.tobytes()).decode("ascii")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"tensors": {"psi": {"data_base64": text, "shape": [count]}}}, f)
    out.write("psi\n")
    write_rows(out, [psi.astype(np.float64)])


def main():
    mode, seed, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = np.random.default_rng(seed)
    args = sys.argv[4:]
    with open(output, "w", encoding="utf-8") as out:
        if mode == "linkage":
            linkage_case(rng, out, int(args[0]), int(args[1]), float(args[2]))
        elif mode == "kmeans":
            kmeans_case(rng, out, int(args[0]), int(args[1]))
        elif mode == "vbx":
            vbx_case(rng, out, int(args[0]), int(args[1]), int(args[2]))
        elif mode == "speakers":
            speakers_case(rng, out, int(args[0]))
        elif mode == "interp":
            interp_case(rng, out, int(args[0]), int(args[1]))
        elif mode == "logsoftmax":
            logsoftmax_case(rng, out, int(args[0]), int(args[1]))
        elif mode == "psi":
            psi_case(rng, out, int(args[0]), args[1])
        elif mode == "ari":
            from sklearn.metrics import adjusted_rand_score
            a = [int(v) for v in open(args[0]).read().split()]
            b = [int(v) for v in open(args[1]).read().split()]
            out.write(repr(float(adjusted_rand_score(a, b))) + "\n")
        else:
            raise SystemExit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
