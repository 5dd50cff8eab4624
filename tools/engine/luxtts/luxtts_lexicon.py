#!/usr/bin/python3
"""The voice-cloning engine's two G2P resources, made from Debian's festlex-cmu dictionary.

usage: luxtts_lexicon.py OUTPUT_FOLDER [cmudict-0.4.out]

Writes into OUTPUT_FOLDER (the engine's resource bundle folder, engine/resources):
  luxtts_en_us_lexicon.tsv.zz  one line per word: the word, a tab, its pronunciation (ARPAbet
                               mapped to the engine's IPA symbols, stress marks before the
                               vowel), and for a few function words the run-final, unstressed
                               and pre-vowel forms in the later columns; sorted, raw DEFLATE
                               (zlib wbits -15)
  luxtts_en_us_g2p_aux.json    letter names from the same dictionary, a few phrases, the
                               noun/verb/past homographs the dictionary lists by part of speech,
                               and the word classes the run pronunciation reads
Run it again after changing the mapping or the lists below, and commit both files.
"""
import json
import os
import re
import sys
import zlib

DICTIONARY = "/usr/share/festival/dicts/cmu/cmudict-0.4.out"

PHONES = {
    "aa": "ɑː", "ae": "æ", "ah": "ʌ", "ao": "ɔː", "aw": "aʊ", "ax": "ə", "axr": "ɚ", "ay": "aɪ",
    "b": "b", "ch": "tʃ", "d": "d", "dh": "ð", "eh": "ɛ", "er": "ɜː", "ey": "eɪ", "f": "f",
    "g": "ɡ", "hh": "h", "ih": "ɪ", "iy": "iː", "jh": "dʒ", "k": "k", "l": "l", "m": "m",
    "n": "n", "ng": "ŋ", "ow": "oʊ", "oy": "ɔɪ", "p": "p", "r": "ɹ", "s": "s", "sh": "ʃ",
    "t": "t", "th": "θ", "uh": "ʊ", "uw": "uː", "v": "v", "w": "w", "y": "j", "z": "z",
    "zh": "ʒ",
}
VOWELS = {"aa", "ae", "ah", "ao", "aw", "ax", "axr", "ay", "eh", "er", "ey", "ih", "iy", "ow",
          "oy", "uh", "uw"}

# Function words: (final, unstressed, before a vowel); None leaves a column empty.
FUNCTION_FORMS = {
    "the": (None, "ðə", "ði"),
    "a": (None, "ə", None),
    "an": (None, "ən", None),
    "to": (None, "tə", "tu"),
    "of": (None, "əv", None),
    "and": (None, "ənd", None),
    "for": (None, "fɚ", "fɚɹ"),
    "at": (None, "ət", None),
    "from": (None, "fɹəm", None),
    "can": (None, "kən", None),
    "was": (None, "wəz", None),
    "are": (None, "ɚ", "ɚɹ"),
    "or": (None, "ɚ", "ɚɹ"),
    "your": (None, "jɚ", "jɚɹ"),
}

PHRASES = {
    "of course": {"mid": "əv kˈɔːɹs"},
    "a lot": {"mid": "ə lˈɑːt"},
    "thank you": {"mid": "θˈæŋk juː", "final": "θˈæŋk jˌuː"},
    "new york": {"mid": "nˌuː jˈɔːɹk", "start": "nˈuː jˌɔːɹk", "startcap": "nˈuː jˌɔːɹk"},
    "and so on": {"final": "ænd sˈoʊ ˌɑːn", "flags": ["$atend"]},
}

FLAG_SETS = {
    "verbf": ["to", "will", "would", "can", "could", "should", "shall", "must", "might", "may",
              "do", "does", "did", "i", "we", "they", "you"],
    "verbsf": ["he", "she", "it", "who"],
    "nounf": ["the", "a", "an", "my", "your", "his", "her", "their", "our", "its", "this",
              "that", "these", "those"],
    "pastf": ["have", "has", "had", "was", "were", "been", "be", "is", "are"],
    "verbextend": ["not", "also", "never", "always", "really", "just", "often", "still"],
    "pause": ["and", "but", "because", "which", "while", "although"],
    "brk": ["however", "therefore"],
    "allcaps": ["nasa", "nato", "laser", "radar"],
    "abbrev": ["scuba", "unesco"],
}

ENTRY = re.compile(r'^\("(.+?)" (\S*) \((.*)\)\)$')
SYLLABLE = re.compile(r"\(\(([^()]*)\) (\d)\)")


def pronunciation(syllables):
    out = []
    for phones, stress in SYLLABLE.findall(syllables):
        for phone in phones.split():
            if phone in VOWELS:
                if stress == "1":
                    out.append("ˈ")
                elif stress == "2":
                    out.append("ˌ")
                if phone == "er" and stress == "0":
                    out.append("ɚ")
                    continue
            out.append(PHONES[phone])
    return "".join(out)


def read_dictionary(path):
    words = {}
    with open(path, encoding="latin-1") as source:
        for line in source:
            match = ENTRY.match(line.strip())
            if not match:
                continue
            word, pos, syllables = match.groups()
            if not re.fullmatch(r"[a-z][a-z']*", word):
                continue
            try:
                words.setdefault(word, []).append((pos, pronunciation(syllables)))
            except KeyError:
                continue
    return words


def main():
    out = sys.argv[1]
    words = read_dictionary(sys.argv[2] if len(sys.argv) > 2 else DICTIONARY)
    lines = []
    homographs = {}
    letters = {}
    for word in sorted(words):
        entries = words[word]
        by_pos = {}
        for pos, spoken in entries:
            by_pos.setdefault(pos, spoken)
        mid = by_pos.get("nil") or entries[0][1]
        if len(word) == 1:
            letters[word] = by_pos.get("n", mid)
        forms = {}
        if "n" in by_pos and "v" in by_pos and by_pos["n"] != by_pos["v"]:
            forms["noun"] = by_pos["n"]
            forms["verb"] = by_pos["v"]
        if "v_p" in by_pos:
            forms["past"] = by_pos["v_p"]
        if forms:
            homographs[word] = forms
        columns = [word, mid]
        if word in FUNCTION_FORMS:
            final, unstressed, vowel = FUNCTION_FORMS[word]
            columns += [final or "", unstressed or "", vowel or ""]
        lines.append("\t".join(columns).rstrip("\t"))
    text = ("\n".join(lines) + "\n").encode("utf-8")
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    with open(os.path.join(out, "luxtts_en_us_lexicon.tsv.zz"), "wb") as target:
        target.write(compressor.compress(text) + compressor.flush())
    aux = {"phrases": PHRASES, "homographs": homographs, "flag_sets": FLAG_SETS,
           "letters": letters}
    with open(os.path.join(out, "luxtts_en_us_g2p_aux.json"), "w", encoding="utf-8") as target:
        json.dump(aux, target, ensure_ascii=False, sort_keys=True, indent=1)
        target.write("\n")


if __name__ == "__main__":
    main()
