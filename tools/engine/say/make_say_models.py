#!/usr/bin/env python3
"""Lays out the tiny models of all ten synthesis engines as one synthesis cache.

    make_say_models.py OUT LUXTTS_LEXICON

Runs each engine's own maker of tiny models (tools/engine/<engine>) and the tiny English G2P
maker, and places what they write where the engines look for it when XDG_CACHE_HOME is OUT:

    OUT/corvane/Models/kokoro-82m-coreml      Kokoro (seven stages, voices, vocabulary)
    OUT/corvane/Models/kokoro                 the shared English G2P models and lexicon
    OUT/corvane/Models/chatterbox-multilingual, chatterbox-nano
    OUT/corvane/Models/pocket-tts             the english PocketTTS pack
    OUT/corvane/Models/neutts-2e
    OUT/corvane/Models/inflect-v2-coreml      micro and nano
    OUT/corvane/Models/paradee-8m-coreml      int8 and fp32
    OUT/corvane/Models/luxtts
    OUT/corvane/Models/styletts2
    OUT/corvane/Models/supertonic-3

The shared lexicon knows "hello" and "world" in plain letters, which every engine's symbols
hold; other words go to the tiny G2P model, which spells their letters. Needs Debian's
python3-onnx and python3-numpy, and spm_train for PocketTTS's tokenizer."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

LEXICON = {"lower": {"hello": ["h", "e", "l", "o"], "world": ["w", "o", "r", "l", "d"]},
           "caseSensitive": {}}


def make(maker, *arguments):
    subprocess.run([sys.executable, os.path.join(TOOLS, maker), *arguments], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    out, luxtts_lexicon = sys.argv[1], sys.argv[2]
    models = os.path.join(out, "corvane", "Models")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(models)
    with tempfile.TemporaryDirectory() as work:
        def made(name):
            return os.path.join(work, name)

        make("kokoro/make_kokoro_test_models.py", made("kokoro"))
        make("chatterbox/make_chatterbox_test_models.py", made("chatterbox"))
        make("pockettts/make_pocket_tts_test_packs.py", made("pockettts"))
        make("neutts/make_neutts_test_models.py", made("neutts"))
        make("inflect/make_inflect_test_models.py", made("inflect"))
        make("paradee/make_paradee_test_models.py", made("paradee"))
        make("luxtts/make_luxtts_test_models.py", made("luxtts"), luxtts_lexicon)
        make("styletts2/make_styletts2_test_models.py", made("styletts2"))
        make("supertonic3/make_supertonic3_test_models.py", made("supertonic3"))
        make("tts/make_g2p_test_models.py", made("g2p"))

        moves = [
            (made("kokoro/kokoro-82m-coreml"), "kokoro-82m-coreml"),
            (made("g2p/float32/Models/kokoro"), "kokoro"),
            (made("chatterbox/chatterbox-multilingual"), "chatterbox-multilingual"),
            (made("chatterbox/chatterbox-nano"), "chatterbox-nano"),
            (made("pockettts/CorvaneLabs/pocket-tts-coreml"), "pocket-tts"),
            (made("neutts/neutts-2e"), "neutts-2e"),
            (made("inflect/inflect-v2-coreml"), "inflect-v2-coreml"),
            (made("paradee/repository"), "paradee-8m-coreml"),
            (made("luxtts"), "luxtts"),
            (made("styletts2/styletts2"), "styletts2"),
            (made("supertonic3/supertonic-3"), "supertonic-3"),
        ]
        for source, name in moves:
            shutil.move(source, os.path.join(models, name))
    with open(os.path.join(models, "kokoro", "us_lexicon_cache.json"), "w",
              encoding="utf-8") as lexicon:
        json.dump(LEXICON, lexicon)


if __name__ == "__main__":
    main()
