#!/usr/bin/python3
"""Makes English lexicon assets for the synthesis front end's tests from the CMU dictionary.

Usage: make_en_lexicon.py CMUDICT OUTPUT_FOLDER [TEXT]

CMUDICT is Festival's syllabified CMU dictionary (Debian's festlex-cmu:
/usr/share/festival/dicts/cmu/cmudict-0.4.out), lines such as
    ("hello" nil (((hh ax) 0) ((l ow) 1)))
OUTPUT_FOLDER gets:
  us_lexicon_cache.json  {"lower": {...}, "caseSensitive": {...}}: each word's first entry as
                         one-character IPA-like tokens, "ˈ" before the vowel of a stressed
                         syllable; lower-case words in "lower", words with capitals and the
                         letter names "A" to "Z" (from the dictionary's letter entries) in
                         "caseSensitive"
  vocab.json             every token of the lexicon, the stress marks, the possessive vowel "ᵻ",
                         punctuation and the space, numbered from 1
and, with TEXT, missing_words.txt: the lookup keys the English phonemizer sends to its neural
model when it phonemizes TEXT line by line with these assets and a model that answers every
word, one key per line, in order. The reference below follows the phonemizer's rules for the
characters the text holds.

Needs python3 only.
"""

import json
import os
import re
import sys
import unicodedata

VOWELS = {
    "aa": "ɑ", "ae": "æ", "ao": "ɔ", "aw": "W", "ax": "ə", "ay": "I", "eh": "ɛ", "ey": "A",
    "ih": "ɪ", "iy": "i", "ow": "O", "oy": "Y", "uh": "ʊ", "uw": "u",
}
STRESSED_ONLY = {"ah": ("ʌ",), "er": ("ɜ", "ɹ")}
UNSTRESSED_ONLY = {"ah": ("ə",), "er": ("ɚ",)}
CONSONANTS = {
    "b": "b", "ch": "ʧ", "d": "d", "dh": "ð", "f": "f", "g": "ɡ", "hh": "h", "jh": "ʤ", "k": "k",
    "l": "l", "m": "m", "n": "n", "ng": "ŋ", "p": "p", "r": "ɹ", "s": "s", "sh": "ʃ", "t": "t",
    "th": "θ", "v": "v", "w": "w", "y": "j", "z": "z", "zh": "ʒ",
}
PUNCTUATION = list(";:,.!?¡¿—…\"«»“”()'-")
ENTRY = re.compile(r'^\("((?:[^"\\]|\\.)*)" (\S+) \((.*)\)\)$')
SYLLABLE = re.compile(r"\(\(([^()]*)\) (\d)\)")


def syllable_tokens(phones, stressed):
    tokens = []
    for phone in phones:
        if phone in CONSONANTS:
            tokens.append(CONSONANTS[phone])
            continue
        if stressed:
            tokens.append("ˈ")
        if phone in VOWELS:
            tokens.append(VOWELS[phone])
        else:
            tokens.extend((STRESSED_ONLY if stressed else UNSTRESSED_ONLY)[phone])
    return tokens


def read_dictionary(path):
    entries = {}
    letter_names = {}
    with open(path, encoding="latin-1") as lines:
        for line in lines:
            match = ENTRY.match(line.strip())
            if not match:
                continue
            word, part_of_speech, body = match.groups()
            tokens = []
            for phones, stress in SYLLABLE.findall(body):
                tokens.extend(syllable_tokens(phones.split(), stress != "0"))
            entries.setdefault(word, tokens)
            # A letter's name is its noun entry ("a" n: ey), not the article.
            if len(word) == 1 and word.isalpha() and part_of_speech == "n":
                letter_names[word.upper()] = tokens
    for word, tokens in entries.items():
        if len(word) == 1 and word.isalpha():
            letter_names.setdefault(word.upper(), tokens)
    lower = {word: tokens for word, tokens in entries.items() if word == word.lower()}
    case_sensitive = {word: tokens for word, tokens in entries.items() if word != word.lower()}
    case_sensitive.update(letter_names)
    return lower, case_sensitive


def make_vocab(lower, case_sensitive):
    symbols = {" ", "ˈ", "ˌ", "ᵻ"} | set(PUNCTUATION)
    for lexicon in (lower, case_sensitive):
        for tokens in lexicon.values():
            symbols.update(tokens)
    return {symbol: index + 1 for index, symbol in enumerate(sorted(symbols))}


# --- The phonemizer's rules, for the keys it sends to its neural model -------------------------

APOSTROPHE_VARIANTS = {"\u2019": "'", "\u2018": "'", "\u02bc": "'"}
LEADING_APOSTROPHE_WORDS = {"'cause", "'em", "'til", "'tis", "'twas", "'twere"}
SPELLED_ACRONYMS = {"AI", "US"}


def is_letter(c):
    return c.isalpha()


def is_number(c):
    return unicodedata.numeric(c, None) is not None


def is_letter_or_number(c):
    return is_letter(c) or is_number(c)


def tokenize(text):
    tokens, word = [], ""
    for index, c in enumerate(text):
        if c.isspace():
            if word:
                tokens.append(word)
                word = ""
        elif c != "'":
            if is_letter_or_number(c) or c == "-":
                word += c
            else:
                if word:
                    tokens.append(word)
                    word = ""
                tokens.append(c)
        else:
            follows = index + 1 < len(text) and is_letter_or_number(text[index + 1])
            if word and follows:
                word += c
            elif not word:
                letters = ""
                for nxt in text[index + 1:]:
                    if not is_letter(nxt):
                        break
                    letters += nxt
                if letters and ("'" + letters.lower()) in LEADING_APOSTROPHE_WORDS:
                    word += c
                else:
                    tokens.append(c)
            else:
                tokens.append(word)
                word = ""
                tokens.append(c)
    if word:
        tokens.append(word)
    return tokens


def lookup_key(word):
    return "".join(c for c in word.lower()
                   if unicodedata.category(c)[0] in "LM" or unicodedata.category(c) == "Nd"
                   or c == "'")


class Reference:
    def __init__(self, lower, case_sensitive, allowed):
        self.lower = {w: [t for t in ts if t in allowed] for w, ts in lower.items()}
        self.case_sensitive = {w: [t for t in ts if t in allowed]
                               for w, ts in case_sensitive.items()}
        self.asked = []

    def lexicon(self, word):
        key = lookup_key(word)
        if self.case_sensitive:
            for query in (word, key):
                if query in self.case_sensitive:
                    return "".join(self.case_sensitive[query]) or None
        for query in (word.lower(), key):
            if query in self.lower:
                return "".join(self.lower[query]) or None
        return None

    def spell(self, word):
        names = []
        for c in word:
            tokens = self.case_sensitive.get(c)
            if not tokens:
                return None
            names.append("".join(tokens))
        return " ".join(names) if names else None

    def resolve(self, word, allow_g2p):
        lower = word.lower()
        if word in SPELLED_ACRONYMS:
            spelled = self.spell(word)
            if spelled is not None:
                return spelled
        found = self.lexicon(word)
        if found is not None:
            return found
        if 2 <= len(word) <= 5 and all("A" <= c <= "Z" for c in word):
            spelled = self.spell(word)
            if spelled is not None:
                return spelled
        stem = word[:-2] if lower.endswith("'s") else ""
        stem_ok = bool(stem) and not stem.endswith("'")
        if "-" in word and stem_ok:
            found = self.lexicon(stem)
            if found:
                return found + "z"
        if "-" in word:
            pieces = [piece for piece in word.split("-") if piece]
            if len(pieces) >= 2:
                resolved = [self.resolve(piece, allow_g2p) for piece in pieces]
                if all(resolved):
                    return " ".join(resolved)
        if len(lower) > 2 and stem_ok:
            found = self.resolve(stem, False)
            if found:
                return found + "z"
        key = lookup_key(word)
        if allow_g2p and key:
            self.asked.append(key)
            return "ə"
        return None

    def phonemize(self, text):
        text = text.strip()
        for variant, plain in APOSTROPHE_VARIANTS.items():
            text = text.replace(variant, plain)
        for token in tokenize(text):
            if len(token) == 1 and not is_letter_or_number(token):
                continue
            self.resolve(token, True)


def main():
    dictionary, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    lower, case_sensitive = read_dictionary(dictionary)
    vocab = make_vocab(lower, case_sensitive)
    with open(os.path.join(folder, "us_lexicon_cache.json"), "w", encoding="utf-8") as out:
        json.dump({"lower": lower, "caseSensitive": case_sensitive}, out, ensure_ascii=False)
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocab, out, ensure_ascii=False, indent=1)
    if len(sys.argv) > 3:
        reference = Reference(lower, case_sensitive, set(vocab))
        with open(sys.argv[3], encoding="utf-8") as text:
            for line in text:
                if line.strip():
                    reference.phonemize(line)
        with open(os.path.join(folder, "missing_words.txt"), "w", encoding="utf-8") as out:
            out.writelines(key + "\n" for key in reference.asked)


if __name__ == "__main__":
    main()
