#!/usr/bin/python3
"""Random joins of overlapping id windows with the expected result, from Python's difflib.

usage: token_run_reference.py OUTPUT SEED COUNT

Each line of OUTPUT: the ids so far, "|", the next window's ids, "|", the joined ids (ids
separated by spaces). The overlap is difflib's SequenceMatcher(autojunk=False)
find_longest_match over the last 32 ids so far and the first 32 of the next window (earliest in
the first, then in the second, among equally long matches); a match of 4 or more cuts the ids so
far at its end and continues after the next window's copy, a shorter one joins both whole.
"""
import difflib
import random
import sys

SPAN, MIN_RUN = 32, 4


def join(a, b):
    if not a:
        return list(b)
    if not b:
        return list(a)
    tail, head = a[-SPAN:], b[:SPAN]
    i, j, k = difflib.SequenceMatcher(None, tail, head, autojunk=False).find_longest_match(
        0, len(tail), 0, len(head))
    if k < MIN_RUN:
        return a + b
    return a[:len(a) - len(tail) + i + k] + b[j + k:]


def main():
    rng = random.Random(int(sys.argv[2]))
    with open(sys.argv[1], "w") as out:
        for _ in range(int(sys.argv[3])):
            alphabet = rng.choice([3, 6, 50])
            a = [rng.randrange(alphabet) for _ in range(rng.randrange(0, 60))]
            if a and rng.random() < 0.7:
                start = rng.randrange(len(a))
                b = a[start:start + rng.randrange(1, 40)]
                b = [x if rng.random() > 0.1 else rng.randrange(alphabet) for x in b]
                b += [rng.randrange(alphabet) for _ in range(rng.randrange(0, 30))]
            else:
                b = [rng.randrange(alphabet) for _ in range(rng.randrange(0, 60))]
            out.write(" ".join(map(str, a)) + "|" + " ".join(map(str, b)) + "|" +
                      " ".join(map(str, join(a, b))) + "\n")


if __name__ == "__main__":
    main()
