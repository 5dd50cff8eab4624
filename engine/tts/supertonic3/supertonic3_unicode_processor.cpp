#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/regex.h"
#include "platform/text/replace_all.h"

namespace corvane {

namespace {

using platform::text::characterCount;
using platform::text::Regex;
using platform::text::replaceAll;
using platform::text::trimmingWhitespace;

// A pattern that cannot be built leaves its step out, so each is made once and may be absent.
std::unique_ptr<const Regex> supertonic3Regex(std::string_view pattern) {
  try {
    return std::make_unique<const Regex>(pattern);
  } catch (const platform::text::RegexError&) {
    return nullptr;
  }
}

const Regex* paragraphBreakRegex() {
  static const std::unique_ptr<const Regex> regex(supertonic3Regex("\\n\\s*\\n"));
  return regex.get();
}

const Regex* sentenceEndRegex() {
  static const std::unique_ptr<const Regex> regex(supertonic3Regex("([.!?])\\s+"));
  return regex.get();
}

const Regex* whitespaceRunRegex() {
  static const std::unique_ptr<const Regex> regex(supertonic3Regex("\\s+"));
  return regex.get();
}

const Regex* closingPunctuationRegex() {
  static const std::unique_ptr<const Regex> regex(
      supertonic3Regex("[.!?;:,'\"\\u201C\\u201D\\u2018\\u2019)\\]}…。」』】〉》›»]$"));
  return regex.get();
}

constexpr std::array<std::string_view, 21> sentenceAbbreviations{
    "Dr.",   "Mr.",  "Mrs.", "Ms.", "Prof.", "Sr.",  "Jr.", "St.",  "Ave.", "Rd.",  "Blvd.",
    "Dept.", "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."};

std::string trimmed(std::string_view text) { return std::string(trimmingWhitespace(text)); }

std::vector<std::string> splitParagraphs(std::string_view text) {
  const Regex* regex = paragraphBreakRegex();
  if (regex == nullptr) return {std::string(text)};
  std::vector<platform::text::RegexMatch> matches;
  try {
    matches = regex->matches(text);
  } catch (const platform::text::RegexError&) {
    return {std::string(text)};
  }
  if (matches.empty()) return {std::string(text)};
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (const auto& match : matches) {
    pieces.emplace_back(text.substr(start, match.range().location - start));
    start = match.range().end();
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

bool endsWithAbbreviation(std::string_view candidate) {
  return std::any_of(
      sentenceAbbreviations.begin(), sentenceAbbreviations.end(),
      [&](std::string_view abbreviation) { return candidate.ends_with(abbreviation); });
}

std::vector<std::string> splitSentences(std::string_view paragraph) {
  const Regex* regex = sentenceEndRegex();
  if (regex == nullptr) return {std::string(paragraph)};
  std::vector<platform::text::RegexMatch> matches;
  try {
    matches = regex->matches(paragraph);
  } catch (const platform::text::RegexError&) {
    return {std::string(paragraph)};
  }
  std::vector<std::string> sentences;
  std::size_t start = 0;
  for (const auto& match : matches) {
    const std::size_t at = match.range().location;
    std::string candidate(
        platform::text::trimmingHorizontalWhitespace(paragraph.substr(start, at - start)));
    candidate += paragraph[at];
    if (endsWithAbbreviation(candidate)) continue;
    sentences.emplace_back(paragraph.substr(start, match.range().end() - start));
    start = match.range().end();
  }
  if (start < paragraph.size()) sentences.emplace_back(paragraph.substr(start));
  if (sentences.empty()) return {std::string(paragraph)};
  return sentences;
}

std::vector<std::string> splitAtCharacter(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current += character;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

enum class PackLevel { sentences, commas, words };

void pack(const std::vector<std::string>& pieces, PackLevel level, int maxLength,
          std::vector<std::string>& chunks);

void packSentences(std::string_view paragraph, int maxLength, std::vector<std::string>& chunks) {
  pack(splitSentences(paragraph), PackLevel::sentences, maxLength, chunks);
}

void splitAtCommas(std::string_view sentence, int maxLength, std::vector<std::string>& chunks) {
  pack(splitAtCharacter(sentence, ','), PackLevel::commas, maxLength, chunks);
}

void splitAtWords(std::string_view part, int maxLength, std::vector<std::string>& chunks) {
  pack(splitWords(part), PackLevel::words, maxLength, chunks);
}

// One greedy packer for the three levels; only the joiner and what happens to an oversized
// piece differ.
void pack(const std::vector<std::string>& pieces, PackLevel level, int maxLength,
          std::vector<std::string>& chunks) {
  const std::string_view joiner = level == PackLevel::commas ? ", " : " ";
  const std::size_t limit = static_cast<std::size_t>(std::max(maxLength, 0));
  std::string current;
  // A joiner begins with a space or a comma, after which a new character always starts, so the
  // count of the joined text is the sum of the counts and need not be taken again.
  std::size_t currentCount = 0;
  const auto flush = [&] {
    std::string chunk = trimmed(current);
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    current.clear();
    currentCount = 0;
  };
  for (const std::string& rawPiece : pieces) {
    const std::string piece = trimmed(rawPiece);
    if (piece.empty()) continue;
    const std::size_t pieceCount = characterCount(piece);
    if (level != PackLevel::words && pieceCount > limit) {
      flush();
      if (level == PackLevel::sentences) {
        splitAtCommas(piece, maxLength, chunks);
      } else {
        splitAtWords(piece, maxLength, chunks);
      }
      continue;
    }
    if (!current.empty() && currentCount + pieceCount + joiner.size() > limit) {
      chunks.push_back(current);
      current = piece;
      currentCount = pieceCount;
    } else if (!current.empty()) {
      std::string joined = std::string(joiner) + piece;
      currentCount += characterCount(joined);
      current += joined;
    } else {
      current = piece;
      currentCount = pieceCount;
    }
  }
  flush();
}

bool isEmoji(UChar32 c) {
  return (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F700 && c <= 0x1F7FF) ||
         (c >= 0x1F800 && c <= 0x1F9FF) || (c >= 0x1FA00 && c <= 0x1FAFF) ||
         (c >= 0x2600 && c <= 0x26FF) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x2700 && c <= 0x27BF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
}

std::string compatibilityDecomposedWithoutEmoji(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString unicode = platform::text::toUnicode(text);
  if (U_SUCCESS(status) && nfkd != nullptr) {
    icu::UnicodeString decomposed = nfkd->normalize(unicode, status);
    if (U_SUCCESS(status)) unicode = std::move(decomposed);
  }
  icu::UnicodeString kept;
  for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
    const UChar32 c = unicode.char32At(index);
    if (!isEmoji(c)) kept.append(c);
  }
  return platform::text::toUtf8(kept);
}

std::vector<UChar32> scalarsOf(std::string_view text) {
  const icu::UnicodeString unicode = platform::text::toUnicode(text);
  std::vector<UChar32> scalars;
  scalars.reserve(static_cast<std::size_t>(unicode.length()));
  for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
    scalars.push_back(unicode.char32At(index));
  }
  return scalars;
}

std::size_t scalarCount(std::string_view text) {
  return static_cast<std::size_t>(platform::text::toUnicode(text).countChar32());
}

bool fitsTextLength(std::string_view chunk, std::string_view language) {
  return scalarCount(Supertonic3UnicodeProcessor::preprocess(chunk, language)) <=
         static_cast<std::size_t>(Supertonic3Constants::maxTextLength);
}

// Greedy by characters: the last resort for a word whose normalised form is too long alone.
void cutByCharacters(std::string_view word, std::string_view language,
                     std::vector<std::string>& parts) {
  std::string current;
  for (const std::string_view character : platform::text::graphemes(word)) {
    std::string candidate = current + std::string(character);
    if (!current.empty() && !fitsTextLength(candidate, language)) {
      parts.push_back(std::move(current));
      current = std::string(character);
    } else {
      current = std::move(candidate);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
}

}  // namespace

std::vector<std::string> Supertonic3UnicodeProcessor::splitIntoChunks(std::string_view text,
                                                                      int maxLength) {
  const std::string whole = trimmed(text);
  std::vector<std::string> chunks;
  if (whole.empty()) return chunks;
  for (const std::string& rawParagraph : splitParagraphs(whole)) {
    std::string paragraph = trimmed(rawParagraph);
    if (paragraph.empty()) continue;
    if (characterCount(paragraph) <= static_cast<std::size_t>(std::max(maxLength, 0))) {
      chunks.push_back(std::move(paragraph));
    } else {
      packSentences(paragraph, maxLength, chunks);
    }
  }
  return chunks;
}

std::vector<std::string> Supertonic3UnicodeProcessor::fitToTextLength(
    const std::vector<std::string>& chunks, std::string_view language) {
  std::vector<std::string> fitted;
  for (const std::string& chunk : chunks) {
    if (fitsTextLength(chunk, language)) {
      fitted.push_back(chunk);
      continue;
    }
    std::string current;
    for (const std::string& word : splitWords(chunk)) {
      if (!fitsTextLength(word, language)) {
        if (!current.empty()) fitted.push_back(std::move(current));
        current.clear();
        cutByCharacters(word, language, fitted);
        continue;
      }
      std::string candidate = current.empty() ? word : current + " " + word;
      if (!current.empty() && !fitsTextLength(candidate, language)) {
        fitted.push_back(std::move(current));
        current = word;
      } else {
        current = std::move(candidate);
      }
    }
    if (!current.empty()) fitted.push_back(std::move(current));
  }
  return fitted;
}

std::string Supertonic3UnicodeProcessor::preprocess(std::string_view text,
                                                    std::string_view language) {
  std::string result = compatibilityDecomposedWithoutEmoji(text);
  static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
      {"\u2013", "-"},  {"\u2011", "-"}, {"\u2014", "-"}, {"_", " "},      {"\u201C", "\""},
      {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"}, {"\u00B4", "'"}, {"`", "'"},
      {"[", " "},       {"]", " "},      {"|", " "},      {"/", " "},      {"#", " "},
      {"\u2192", " "},  {"\u2190", " "}};
  for (const auto& [from, to] : replacements) replaceAll(result, from, to);
  for (const std::string_view removed : {"\u2665", "\u2606", "\u2661", "\u00A9", "\\"}) {
    replaceAll(result, removed, "");
  }
  replaceAll(result, "@", " at ");
  replaceAll(result, "e.g.,", "for example, ");
  replaceAll(result, "i.e.,", "that is, ");
  for (const std::string_view mark : {",", ".", "!", "?", ";", ":", "'"}) {
    replaceAll(result, " " + std::string(mark), mark);
  }
  for (const std::string_view quote : {"\"", "'", "`"}) {
    const std::string doubled = std::string(quote) + std::string(quote);
    while (result.find(doubled) != std::string::npos) replaceAll(result, doubled, quote);
  }
  if (const Regex* regex = whitespaceRunRegex()) {
    try {
      result = regex->replacingMatches(result, " ");
    } catch (const platform::text::RegexError&) {
      // A runaway match leaves the white space as it is.
    }
  }
  result = trimmed(result);
  if (!result.empty()) {
    bool closed = true;
    if (const Regex* regex = closingPunctuationRegex()) {
      try {
        closed = !regex->matches(result).empty();
      } catch (const platform::text::RegexError&) {
        closed = true;
      }
    }
    if (!closed) result += ".";
  }
  const std::string tag(language);
  return "<" + tag + ">" + result + "</" + tag + ">";
}

std::vector<std::vector<std::vector<float>>> Supertonic3UnicodeProcessor::makeTextMask(
    const std::vector<std::int64_t>& lengths, int length) {
  std::vector<std::vector<std::vector<float>>> mask;
  mask.reserve(lengths.size());
  const std::int64_t width = std::max(length, 0);
  for (const std::int64_t textLength : lengths) {
    std::vector<float> row(static_cast<std::size_t>(width), 0.0F);
    std::fill_n(row.begin(), std::clamp<std::int64_t>(textLength, 0, width), 1.0F);
    mask.push_back({std::move(row)});
  }
  return mask;
}

Supertonic3UnicodeProcessor::Encoded Supertonic3UnicodeProcessor::process(
    const std::vector<std::string>& texts, const std::vector<std::string>& languages) const {
  constexpr std::size_t rowLength = Supertonic3Constants::maxTextLength;
  std::vector<std::string> normalised;
  const std::size_t count = std::min(texts.size(), languages.size());
  for (std::size_t index = 0; index < count; ++index) {
    if (!Supertonic3Constants::isSupportedLanguage(languages[index])) {
      throw Supertonic3Error::unsupportedLanguage(languages[index]);
    }
    normalised.push_back(preprocess(texts[index], languages[index]));
  }
  Encoded encoded;
  std::vector<std::int64_t> lengths;
  for (const std::string& text : normalised) {
    const std::vector<UChar32> scalars = scalarsOf(text);
    const std::size_t length = std::min(scalars.size(), rowLength);
    std::vector<std::int64_t> row(rowLength, 0);
    for (std::size_t position = 0; position < length; ++position) {
      const auto c = static_cast<std::size_t>(scalars[position]);
      row[position] = c < indexer_.size() ? indexer_[c] : -1;
    }
    encoded.textIds.push_back(std::move(row));
    lengths.push_back(static_cast<std::int64_t>(length));
  }
  encoded.textMask = makeTextMask(lengths, static_cast<int>(rowLength));
  return encoded;
}

}  // namespace corvane
