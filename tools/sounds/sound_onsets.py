#!/usr/bin/python3
"""Prints where sounds begin in recordings: one line per WAV file given, its onsets in seconds
from the start of the recording, separated by spaces (an empty line: nothing sounded).

An onset is the first 5 ms frame whose RMS reaches the threshold after at least 150 ms below it,
so the short feedback sounds played a few tenths of a second apart each count once, and a
dropout or click of a busy sound server inside or just after one starts no sound of its own.

    sound_onsets.py [--threshold RMS] recording.wav ...
"""
import argparse
import sys
import wave

import numpy


def samples_of(path):
    with wave.open(path, "rb") as reader:
        width = reader.getsampwidth()
        channels = reader.getnchannels()
        rate = reader.getframerate()
        frames = reader.readframes(reader.getnframes())
    if width == 2:
        data = numpy.frombuffer(frames, dtype="<i2").astype(numpy.float64) / 32768.0
    elif width == 4:
        data = numpy.frombuffer(frames, dtype="<i4").astype(numpy.float64) / 2147483648.0
    else:
        raise SystemExit(f"{path}: {8 * width}-bit samples are not read here")
    return data.reshape(-1, channels).mean(axis=1), rate


def onsets(samples, rate, threshold):
    frame = max(1, rate // 200)
    count = len(samples) // frame
    if count == 0:
        return []
    frames = samples[: count * frame].reshape(count, frame)
    loud = numpy.sqrt((frames**2).mean(axis=1)) >= threshold
    quiet_frames = 30
    found = []
    quiet = quiet_frames
    for index, is_loud in enumerate(loud):
        if is_loud:
            if quiet >= quiet_frames:
                found.append(index * frame / rate)
            quiet = 0
        else:
            quiet += 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threshold", type=float, default=0.01)
    parser.add_argument("recordings", nargs="+")
    arguments = parser.parse_args()
    for path in arguments.recordings:
        samples, rate = samples_of(path)
        print(" ".join(f"{onset:.4f}" for onset in onsets(samples, rate, arguments.threshold)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
