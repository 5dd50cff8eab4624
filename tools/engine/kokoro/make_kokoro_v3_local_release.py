#!/usr/bin/env python3
"""Lays the tiny v3 package out as a verified release in a models folder, for speaking offline.

usage: make_kokoro_v3_local_release.py V3_PACKAGE MODELS_FOLDER PINS_FILE

V3_PACKAGE is the "v3" folder of make_kokoro_v3_test_models.py. For English, Mandarin and
Japanese, MODELS_FOLDER/kokoro-82m-coreml/ANE-v3/<pinned revision>/<en|zh|ja> receives what the
engine's verification finds complete without asking the hub: "manifest.json" listing the fast and
decoder packages (and the vocabulary for Mandarin and Japanese), the base stages with the listing
"base-index-v3.json" that names their git blob ids, "vocab.json" and the default voice under
"voices/". PINS_FILE is the JSON of the revisions and digests that release pins.
"""

import hashlib
import json
import os
import shutil
import struct
import sys

REPO_ID = "CorvaneLabs/kokoro-82m-coreml"
PINNED_REVISION = "5a1c" * 10
BASE_REVISION = "b0d3" * 10
BASE_MODELS = ["KokoroAlbert", "KokoroPostAlbert", "KokoroAlignment", "KokoroProsody",
               "KokoroNoise_v2", "KokoroVocoder", "KokoroTail"]
# Language code, the hub folder of its base stages, its default voice.
LANGUAGES = [("en", "ANE", "af_heart"), ("zh", "ANE-zh", "zf_001"), ("ja", "ANE", "jf_alpha")]
VOICE_ROWS = 510
VOICE_WIDTH = 256


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def git_blob(data):
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def read(path):
    with open(path, "rb") as stream:
        return stream.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)


def files_below(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            yield os.path.relpath(path, folder).replace(os.sep, "/"), path


def base_bundle(model, directory):
    """The base stage's bundle name as the hub holds it."""
    name = model + "_v2" if model in ("KokoroProsody", "KokoroTail") else model
    compiled = name in ("KokoroProsody_v2", "KokoroTail_v2") or (
        directory == "ANE-zh" and name == "KokoroNoise_v2")
    return name + (".mlmodelc" if compiled else ".mlpackage")


def copy_base(package, folder, directory):
    """The base stages into folder/base, and the listing entries the hub would give for them."""
    entries = []
    for model in BASE_MODELS:
        bundle = base_bundle(model, directory)
        stem = bundle.rsplit(".", 1)[0]
        source = [name for name in os.listdir(os.path.join(package, "base"))
                  if name.rsplit(".", 1)[0] == stem][0]
        for relative, path in files_below(os.path.join(package, "base", source)):
            # A package the hub holds compiled keeps its description as "coremldata.bin".
            if bundle.endswith(".mlmodelc") and relative == "Manifest.json":
                relative = "coremldata.bin"
            data = read(path)
            write(os.path.join(folder, "base", bundle, relative), data)
            entries.append({"type": "file", "path": "%s/%s/%s" % (directory, bundle, relative),
                            "size": len(data), "oid": git_blob(data)})
    return entries


def voice_bytes():
    """Each row holds its row number in hundredths: finite and different from row to row."""
    values = [row / 100.0 for row in range(VOICE_ROWS) for _ in range(VOICE_WIDTH)]
    return struct.pack("<%df" % len(values), *values)


def make_language(package, models, code, directory, voice, vocab):
    folder = os.path.join(models, "kokoro-82m-coreml", "ANE-v3", PINNED_REVISION, code)
    shutil.rmtree(folder, ignore_errors=True)
    listed = []
    for part in ("fast", "decoder"):
        for relative, path in files_below(os.path.join(package, part)):
            data = read(path)
            write(os.path.join(folder, part, relative), data)
            listed.append({"path": part + "/" + relative, "bytes": len(data),
                           "sha256": sha256(data)})
    write(os.path.join(folder, "vocab.json"), vocab)
    if code != "en":
        listed.append({"path": "vocab.json", "bytes": len(vocab), "sha256": sha256(vocab)})
    index = copy_base(package, folder, directory)
    write(os.path.join(folder, "base-index-v3.json"), json.dumps(index).encode())
    write(os.path.join(folder, "voices", voice + ".bin"), voice_bytes())
    manifest = json.dumps({
        "schema_version": 1, "language": code,
        "base": {"repo_id": REPO_ID, "revision": BASE_REVISION, "directory": directory,
                 "models": BASE_MODELS},
        "files": listed}, indent=2).encode()
    write(os.path.join(folder, "manifest.json"), manifest)
    return sha256(manifest)


def main():
    package, models, pins_file = sys.argv[1:4]
    vocab = read(os.path.join(package, "vocab.json"))
    digests = {code: make_language(package, models, code, directory, voice, vocab)
               for code, directory, voice in LANGUAGES}
    pins = {"pinned_revision": PINNED_REVISION, "base_revision": BASE_REVISION,
            "english_manifest_sha256": digests["en"],
            "mandarin_manifest_sha256": digests["zh"],
            "japanese_manifest_sha256": digests["ja"],
            "english_vocab_sha256": sha256(vocab)}
    write(pins_file, json.dumps(pins, indent=2).encode())


if __name__ == "__main__":
    main()
