#!/usr/bin/env python3
"""Python's own lower-casing and compatibility decomposition (NFKD) of text in the eighteen
languages the multilingual engine speaks, the reference its grapheme tokenizer is held to.

    grapheme_text_reference.py OUTPUT_FOLDER   (writes grapheme_text_reference.json)
"""

import json
import os
import sys
import unicodedata

TEXTS = {
    "ar": "مرحبا بالعالم، كيف حالك؟ ﻻ ﷺ",
    "da": "Æblegrød på Østerbro – SÅ GODT!",
    "de": "Straße, GRÜSSE und Öl: ﬁnden wir ½ Maß.",
    "el": "ΟΔΥΣΣΕΥΣ και Σίσυφος· ΆΈΉ",
    "en": "Hello WORLD № 5, ﬀ ligatures and ² superscripts™",
    "es": "¿Dónde está el Niño? ¡Mañana!",
    "fi": "Hyvää päivää, ÄITI ja ÖLJY.",
    "fr": "Œuvre d'ÉTÉ, ça coûte 3 € à Noël…",
    "hi": "नमस्ते दुनिया, क़िला और ज़रूर।",
    "it": "Perché NO? Città È bella.",
    "ms": "Selamat PAGI, apa khabar?",
    "nl": "IJsselmeer en ĳs, Één keer.",
    "no": "Blåbærsyltetøy på ØYA.",
    "pl": "Zażółć GĘŚLĄ jaźń.",
    "pt": "Ação, CORAÇÃO e pães.",
    "sv": "Smörgåsbord på SVENSKA.",
    "sw": "Habari ya ASUBUHI, rafiki?",
    "tr": "İstanbul'da ILIK bir gün, ığdır.",
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    cases = [{"language": code, "text": text,
              "expected": unicodedata.normalize("NFKD", text.lower())}
             for code, text in TEXTS.items()]
    with open(os.path.join(folder, "grapheme_text_reference.json"), "w", encoding="utf-8") as out:
        json.dump(cases, out, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
