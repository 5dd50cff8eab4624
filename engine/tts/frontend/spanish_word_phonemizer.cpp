#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/tts/frontend/spanish_g2p.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane::SpanishG2P {

namespace {

using platform::text::utf32;
using platform::text::utf8;

enum class SegmentKind { consonant, vowel, glide };

struct Segment {
  std::u32string phone;
  SegmentKind kind;
  bool accented = false;
};

struct Syllable {
  std::vector<std::size_t> onset;
  std::vector<std::size_t> nucleus;
  std::vector<std::size_t> coda;
};

constexpr std::u32string_view spanishLetters = U"abcdefghijklmnopqrstuvwxyzáéíóúüñ";
constexpr std::u32string_view spanishVowelLetters = U"aeiouáéíóúü";

bool isSpanishLetter(char32_t c) { return spanishLetters.find(c) != std::u32string_view::npos; }
bool isSpanishVowelLetter(char32_t c) {
  return spanishVowelLetters.find(c) != std::u32string_view::npos;
}
bool isFrontVowelLetter(char32_t c) { return c == U'e' || c == U'i' || c == U'é' || c == U'í'; }

const std::map<char32_t, std::string>& spanishLetterNames() {
  static const std::map<char32_t, std::string> names{
      {U'a', "a"},       {U'b', "be"},  {U'c', "ce"},   {U'd', "de"},       {U'e', "e"},
      {U'f', "efe"},     {U'g', "ge"},  {U'h', "ache"}, {U'i', "i"},        {U'j', "jota"},
      {U'k', "ka"},      {U'l', "ele"}, {U'm', "eme"},  {U'n', "ene"},      {U'ñ', "eñe"},
      {U'o', "o"},       {U'p', "pe"},  {U'q', "cu"},   {U'r', "ere"},      {U's', "ese"},
      {U't', "te"},      {U'u', "u"},   {U'v', "uve"},  {U'w', "uvedoble"}, {U'x', "equis"},
      {U'y', "igriega"}, {U'z', "zeta"}};
  return names;
}

// The word's letters from the Spanish alphabet; another letter keeps its base letter when
// taking away its diacritics leaves one (ç is c, à is a), else it is dropped.
std::u32string normalizeWord(std::u32string_view word) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  std::u32string letters;
  for (const char32_t c : word) {
    if (isSpanishLetter(c)) {
      letters.push_back(c);
      continue;
    }
    if (nfd == nullptr) continue;
    icu::UnicodeString decomposed;
    nfd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), decomposed, status);
    std::u32string stripped;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
      const UChar32 scalar = decomposed.char32At(i);
      if (!u_hasBinaryProperty(scalar, UCHAR_DIACRITIC))
        stripped.push_back(static_cast<char32_t>(scalar));
    }
    if (!stripped.empty() && std::all_of(stripped.begin(), stripped.end(), isSpanishLetter)) {
      letters += stripped;
    }
  }
  return letters;
}

std::vector<Segment> segmentsOf(const std::u32string& letters) {
  std::vector<Segment> segments;
  const auto consonant = [&](std::u32string phone) {
    segments.push_back({std::move(phone), SegmentKind::consonant, false});
  };
  const std::size_t n = letters.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = letters[i];
    const char32_t next = i + 1 < n ? letters[i + 1] : 0;
    const bool last = i + 1 == n;
    switch (c) {
      case U'a':
      case U'e':
      case U'o':
        segments.push_back({std::u32string(1, c), SegmentKind::vowel, false});
        break;
      case U'á':
        segments.push_back({U"a", SegmentKind::vowel, true});
        break;
      case U'é':
        segments.push_back({U"e", SegmentKind::vowel, true});
        break;
      case U'ó':
        segments.push_back({U"o", SegmentKind::vowel, true});
        break;
      case U'i':
        segments.push_back({U"i", SegmentKind::glide, false});
        break;
      case U'u':
      case U'ü':
        segments.push_back({U"u", SegmentKind::glide, false});
        break;
      case U'í':
        segments.push_back({U"i", SegmentKind::vowel, true});
        break;
      case U'ú':
        segments.push_back({U"u", SegmentKind::vowel, true});
        break;
      case U'y':
        if (isSpanishVowelLetter(next)) {
          consonant(U"ʝ");
        } else if (last && !segments.empty() && segments.back().phone == U"u") {
          segments.back().kind = SegmentKind::vowel;
          consonant(U"j");
        } else {
          segments.push_back({U"i", SegmentKind::glide, false});
        }
        break;
      case U'c':
        if (next == U'h') {
          consonant(U"ʧ");
          ++i;
        } else {
          consonant(isFrontVowelLetter(next) ? U"θ" : U"k");
        }
        break;
      case U'q':
        consonant(U"k");
        if (next == U'u') ++i;
        break;
      case U'g':
        if (last && !segments.empty() && segments.back().phone == U"n") {
          segments.back().phone = U"ŋ";
        } else if (isFrontVowelLetter(next)) {
          consonant(U"x");
        } else if (next == U'u' && i + 2 < n && isFrontVowelLetter(letters[i + 2])) {
          consonant(U"ɡ");
          ++i;
        } else {
          consonant(U"ɡ");
        }
        break;
      case U'j':
        consonant(U"x");
        break;
      case U'h':
        // Silent, but inside a word it keeps the vowels around it in separate syllables.
        if (i != 0 && !last) consonant(U"");
        break;
      case U'l':
        if (next == U'l') {
          consonant(U"ʎ");
          ++i;
        } else {
          consonant(U"l");
        }
        break;
      case U'r':
        if (next == U'r') {
          consonant(U"r");
          ++i;
        } else if (i == 0 || (!segments.empty() &&
                              (segments.back().phone == U"n" || segments.back().phone == U"l" ||
                               segments.back().phone == U"s"))) {
          consonant(U"r");
        } else {
          consonant(U"ɾ");
        }
        break;
      case U'ñ':
        consonant(U"ɲ");
        break;
      case U'v':
        consonant(U"b");
        break;
      case U'z':
        consonant(U"θ");
        break;
      case U'x':
        consonant(U"k");
        consonant(U"s");
        break;
      default:
        consonant(std::u32string(1, c));
        break;
    }
  }
  return segments;
}

bool isConsonant(const Segment& segment) { return segment.kind == SegmentKind::consonant; }
bool isGlide(const Segment& segment) { return segment.kind == SegmentKind::glide; }
bool isLiquid(const Segment& segment) {
  return segment.phone == U"l" || segment.phone == U"r" || segment.phone == U"ɾ";
}

std::vector<Syllable> syllabify(std::vector<Segment>& s) {
  const std::size_t n = s.size();
  if (n == 0) return {};
  // Glides that must carry their own syllable.
  if (isGlide(s[0]) && (n == 1 || isConsonant(s[1]))) s[0].kind = SegmentKind::vowel;
  for (std::size_t k = 1; k < n; ++k) {
    if (isGlide(s[k]) && isConsonant(s[k - 1]) && (k == n - 1 || isConsonant(s[k + 1]))) {
      s[k].kind = SegmentKind::vowel;
    }
  }
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (isGlide(s[k]) && s[k + 1].kind == SegmentKind::vowel && isLiquid(s[k - 1]) &&
        (k == 1 || isConsonant(s[k - 2]) || s[k - 1].phone == U"r")) {
      s[k].kind = SegmentKind::vowel;
    }
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (isGlide(s[k - 1]) && isGlide(s[k])) s[k].kind = SegmentKind::vowel;
  }
  // Nuclei: runs of vowels and glides, a second vowel starting a new one.
  std::vector<std::vector<std::size_t>> nuclei;
  bool inRun = false;
  bool hasVowel = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (isConsonant(s[k])) {
      inRun = false;
      continue;
    }
    const bool vowel = s[k].kind == SegmentKind::vowel;
    if (!inRun || (vowel && hasVowel)) {
      nuclei.push_back({k});
      hasVowel = vowel;
      inRun = true;
    } else {
      nuclei.back().push_back(k);
      hasVowel = hasVowel || vowel;
    }
  }
  if (nuclei.empty()) return {};
  static const std::vector<std::u32string> onsetClusters{
      U"pɾ", U"bɾ", U"tɾ", U"dɾ", U"kɾ", U"ɡɾ", U"fɾ", U"pl", U"bl", U"kl", U"ɡl", U"fl", U"tl"};
  std::vector<Syllable> syllables(nuclei.size());
  for (std::size_t k = 0; k < nuclei.front().front(); ++k) syllables[0].onset.push_back(k);
  for (std::size_t h = 0; h < nuclei.size(); ++h) {
    syllables[h].nucleus = nuclei[h];
    if (h + 1 == nuclei.size()) {
      for (std::size_t k = nuclei[h].back() + 1; k < n; ++k) syllables[h].coda.push_back(k);
      break;
    }
    const std::size_t first = nuclei[h].back() + 1;
    const std::size_t end = nuclei[h + 1].front();
    const std::size_t count = end - first;
    std::size_t onsetSize = count;
    if (count >= 2) {
      const std::u32string pair = s[end - 2].phone + s[end - 1].phone;
      onsetSize = std::find(onsetClusters.begin(), onsetClusters.end(), pair) != onsetClusters.end()
                      ? 2
                      : 1;
    }
    for (std::size_t k = first; k < end - onsetSize; ++k) syllables[h].coda.push_back(k);
    for (std::size_t k = end - onsetSize; k < end; ++k) syllables[h + 1].onset.push_back(k);
  }
  return syllables;
}

std::size_t stressedSyllable(const std::u32string& word, const std::vector<Segment>& segments,
                             const std::vector<Syllable>& syllables) {
  for (std::size_t h = 0; h < syllables.size(); ++h) {
    for (const std::size_t k : syllables[h].nucleus) {
      if (segments[k].accented) return h;
    }
  }
  if (syllables.size() == 1) return 0;
  const bool penultimate = !word.empty() && std::u32string_view(U"aeiouns").find(word.back()) !=
                                                std::u32string_view::npos;
  return penultimate ? syllables.size() - 2 : syllables.size() - 1;
}

std::pair<std::u32string, std::u32string> renderNucleus(const std::vector<Segment>& segments,
                                                        const std::vector<std::size_t>& nucleus) {
  static const std::map<std::u32string, std::u32string> diphthongs{
      {U"ai", U"I"},  {U"au", U"W"},  {U"ei", U"A"}, {U"oi", U"oɪ"},
      {U"eu", U"eʊ"}, {U"ui", U"uj"}, {U"ou", U"oʊ"}};
  const auto mapped = [&](std::size_t k) {
    const Segment& segment = segments[k];
    if (segment.kind == SegmentKind::glide)
      return segment.phone == U"i"   ? std::u32string(U"j")
             : segment.phone == U"u" ? std::u32string(U"w")
                                     : segment.phone;
    return segment.phone;
  };
  const std::size_t size = nucleus.size();
  if (size >= 2 && isGlide(segments[nucleus[size - 1]]) &&
      segments[nucleus[size - 2]].kind == SegmentKind::vowel) {
    const auto found =
        diphthongs.find(segments[nucleus[size - 2]].phone + segments[nucleus[size - 1]].phone);
    if (found != diphthongs.end()) {
      std::u32string before;
      for (std::size_t i = 0; i + 2 < size; ++i) before += mapped(nucleus[i]);
      return {before, found->second};
    }
  }
  std::size_t main = size - 1;
  for (std::size_t i = 0; i < size; ++i) {
    if (segments[nucleus[i]].kind == SegmentKind::vowel) {
      main = i;
      break;
    }
  }
  std::pair<std::u32string, std::u32string> rendered;
  for (std::size_t i = 0; i < size; ++i)
    (i < main ? rendered.first : rendered.second) += mapped(nucleus[i]);
  return rendered;
}

std::u32string phonemizeScalars(const std::u32string& word, Stress mode) {
  if (mode == Stress::primary && word.size() >= 7 && word.ends_with(U"mente")) {
    return phonemizeScalars(word.substr(0, word.size() - 5), Stress::primary) + U"mˈente";
  }
  std::vector<Segment> segments = segmentsOf(normalizeWord(word));
  const std::vector<Syllable> syllables = syllabify(segments);
  std::u32string result;
  if (syllables.empty()) {
    for (const Segment& segment : segments) result += segment.phone;
    return result;
  }
  const std::size_t stressed = stressedSyllable(word, segments, syllables);
  for (std::size_t h = 0; h < syllables.size(); ++h) {
    const Syllable& syllable = syllables[h];
    auto [before, main] = renderNucleus(segments, syllable.nucleus);
    std::u32string mark;
    if (h == stressed) {
      if (mode == Stress::secondary) mark = U"ˌ";
      if (mode == Stress::primary) {
        mark = U"ˈ";
        // A stressed e closed by n and another consonant is open.
        const bool closedByN =
            !syllable.coda.empty() && segments[syllable.coda.front()].phone == U"n";
        const bool followed = syllable.coda.size() > 1 ||
                              (h + 1 < syllables.size() && !syllables[h + 1].onset.empty());
        if (main == U"e" && closedByN && followed) main = U"ɛ";
      }
    } else if (mode == Stress::primary && h + 1 < stressed && h % 2 == 0) {
      mark = U"ˌ";
    }
    for (const std::size_t k : syllable.onset) result += segments[k].phone;
    result += before + mark + main;
    for (const std::size_t k : syllable.coda) result += segments[k].phone;
  }
  return result;
}

}  // namespace

std::string phonemizeWord(std::string_view word, Stress mode) {
  const std::u32string w = utf32(platform::text::lowercased(platform::text::precomposed(word)));
  return utf8(phonemizeScalars(w, mode));
}

bool isAcronym(std::string_view token) {
  const std::string upper = platform::text::uppercased(token);
  const std::string lower = platform::text::lowercased(token);
  if (upper != token || lower == token) return false;
  const std::u32string letters = utf32(lower);
  const auto& names = spanishLetterNames();
  if (!std::all_of(letters.begin(), letters.end(), [&](char32_t c) { return names.contains(c); })) {
    return false;
  }
  if (letters.size() == 1)
    return std::u32string_view(U"aeiouy").find(letters[0]) == std::u32string_view::npos;
  if (letters.size() <= 5) {
    return std::none_of(letters.begin(), letters.end(),
                        [](char32_t c) { return isSpanishVowelLetter(c) || c == U'y'; });
  }
  return false;
}

std::string spellAcronym(std::string_view token) {
  const auto& names = spanishLetterNames();
  std::vector<std::u32string> spelled;
  for (const char32_t c : utf32(platform::text::lowercased(token))) {
    if (const auto name = names.find(c); name != names.end()) {
      spelled.push_back(utf32(phonemizeWord(name->second, Stress::primary)));
    }
  }
  std::u32string result;
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    std::u32string name = spelled[i];
    if (i + 1 < spelled.size()) std::replace(name.begin(), name.end(), U'ˈ', U'ˌ');
    result += name;
  }
  return utf8(result);
}

}  // namespace corvane::SpanishG2P
