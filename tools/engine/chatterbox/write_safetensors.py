#!/usr/bin/env python3
"""A small writer of the public safetensors layout, and the reader tests' fixtures.

    write_safetensors.py OUTPUT_FOLDER

Writes "values.safetensors" (F32, F16 and I32 tensors with subnormals, infinities and NaN)
beside numpy's own readings of them as raw little-endian files, so the reader is checked
against numpy's conversions rather than against itself.
"""

import json
import os
import struct
import sys

import numpy as np

DTYPES = {np.dtype("<f4"): "F32", np.dtype("<f2"): "F16", np.dtype("<i4"): "I32"}


class Zeros:
    """An F32 tensor of zeros, left as a hole in the file so large tables cost no disk."""

    def __init__(self, *shape):
        self.shape = shape


def write(path, tensors, metadata=None, order=None):
    """tensors: name -> numpy array (float32, float16 or int32) or Zeros, packed in `order`."""
    header = {}
    if metadata is not None:
        header["__metadata__"] = metadata
    blobs = []
    offset = 0
    for name in order or tensors:
        value = tensors[name]
        if isinstance(value, Zeros):
            size = 4 * int(np.prod(value.shape))
            header[name] = {"dtype": "F32", "shape": list(value.shape),
                            "data_offsets": [offset, offset + size]}
            blobs.append(size)
            offset += size
            continue
        array = np.ascontiguousarray(value)
        array = array.astype(array.dtype.newbyteorder("<"), copy=False)
        blob = array.tobytes()
        header[name] = {
            "dtype": DTYPES[array.dtype],
            "shape": list(array.shape),
            "data_offsets": [offset, offset + len(blob)],
        }
        blobs.append(blob)
        offset += len(blob)
    text = json.dumps(header).encode("utf-8")
    with open(path, "wb") as out:
        out.write(struct.pack("<q", len(text)))
        out.write(text)
        for blob in blobs:
            if isinstance(blob, int):
                out.seek(blob, os.SEEK_CUR)
            else:
                out.write(blob)
        out.truncate(8 + len(text) + offset)


def value_fixtures(folder):
    halves = np.array(
        [0.0, -0.0, 1.0, -2.5, 65504.0, 6.1035156e-05, 5.9604645e-08, 3.0e-07, np.inf,
         -np.inf, np.nan, 0.333],
        dtype=np.float16,
    )
    # Every positive subnormal and a run of normals, as bit patterns.
    subnormals = np.arange(1, 1024, dtype=np.uint16).view(np.float16)
    halves = np.concatenate([halves, subnormals]).reshape(1, -1)
    singles = np.array(
        [[1.5, -0.0, np.float32(1e-45), np.inf], [-np.inf, np.nan, 3.4028235e38, -7.25]],
        dtype=np.float32,
    )
    integers = np.array([0, -1, 2147483647, -2147483648, 42], dtype=np.int32)
    write(
        os.path.join(folder, "values.safetensors"),
        {"f16": halves, "f32": singles, "i32": integers},
        metadata={"format": "pt"},
        order=["i32", "f16", "f32"],
    )
    halves.astype(np.float32).tofile(os.path.join(folder, "f16_as_f32.bin"))
    singles.tofile(os.path.join(folder, "f32.bin"))
    integers.tofile(os.path.join(folder, "i32.bin"))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    value_fixtures(folder)


if __name__ == "__main__":
    main()
