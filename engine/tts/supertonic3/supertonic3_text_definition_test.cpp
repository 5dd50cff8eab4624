#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/regex.h"
#include "platform/text/replace_all.h"

// The text front end against its definition written out step by step, as the steps read: the
// regular expressions, every replacement one after the other, and the greedy packer counting
// user-perceived characters. The engine does the same work in a few passes; on seeded texts of
// ASCII, marks, quotes, dashes, emoji, no-break and other spaces, line breaks and Hangul, both
// must agree exactly.
namespace corvane {
namespace supertonic3_text_definition_test {

using platform::text::Regex;
using platform::text::replaceAll;
using platform::text::trimmingWhitespace;

std::string trimmed(std::string_view text) { return std::string(trimmingWhitespace(text)); }

std::vector<std::string> piecesBetween(std::string_view text, const Regex& regex) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (const auto& match : regex.matches(text)) {
    pieces.emplace_back(text.substr(start, match.range().location - start));
    start = match.range().end();
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::vector<std::string> definedSentences(std::string_view paragraph) {
  static constexpr std::array<std::string_view, 21> abbreviations{
      "Dr.",   "Mr.",  "Mrs.", "Ms.", "Prof.", "Sr.",  "Jr.", "St.",  "Ave.", "Rd.",  "Blvd.",
      "Dept.", "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."};
  static const Regex regex("([.!?])\\s+");
  std::vector<std::string> sentences;
  std::size_t start = 0;
  for (const auto& match : regex.matches(paragraph)) {
    const std::size_t at = match.range().location;
    std::string candidate(
        platform::text::trimmingHorizontalWhitespace(paragraph.substr(start, at - start)));
    candidate += paragraph[at];
    if (std::any_of(abbreviations.begin(), abbreviations.end(),
                    [&](std::string_view a) { return candidate.ends_with(a); })) {
      continue;
    }
    sentences.emplace_back(paragraph.substr(start, match.range().end() - start));
    start = match.range().end();
  }
  if (start < paragraph.size()) sentences.emplace_back(paragraph.substr(start));
  if (sentences.empty()) return {std::string(paragraph)};
  return sentences;
}

std::vector<std::string> definedWords(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (const auto character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (!current.empty()) words.push_back(current);
      current.clear();
    } else {
      current += character;
    }
  }
  if (!current.empty()) words.push_back(current);
  return words;
}

void definedPack(const std::vector<std::string>& pieces, int level, int maxLength,
                 std::vector<std::string>& chunks) {
  const std::string joiner = level == 1 ? ", " : " ";
  const auto count = [](std::string_view text) { return platform::text::graphemes(text).size(); };
  const auto limit = static_cast<std::size_t>(maxLength);
  std::string current;
  const auto flush = [&] {
    if (!trimmed(current).empty()) chunks.push_back(trimmed(current));
    current.clear();
  };
  for (const auto& raw : pieces) {
    const std::string piece = trimmed(raw);
    if (piece.empty()) continue;
    if (level < 2 && count(piece) > limit) {
      flush();
      if (level == 0) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t at = piece.find(','); at != std::string::npos;
             at = piece.find(',', start)) {
          parts.push_back(piece.substr(start, at - start));
          start = at + 1;
        }
        parts.push_back(piece.substr(start));
        definedPack(parts, 1, maxLength, chunks);
      } else {
        definedPack(definedWords(piece), 2, maxLength, chunks);
      }
      continue;
    }
    if (!current.empty() && count(current) + count(piece) + joiner.size() > limit) {
      chunks.push_back(current);
      current = piece;
    } else if (!current.empty()) {
      current += joiner + piece;
    } else {
      current = piece;
    }
  }
  flush();
}

std::vector<std::string> definedChunks(std::string_view text, int maxLength) {
  static const Regex paragraphBreak("\\n\\s*\\n");
  std::vector<std::string> chunks;
  const std::string whole = trimmed(text);
  if (whole.empty()) return chunks;
  auto paragraphs = piecesBetween(whole, paragraphBreak);
  if (paragraphs.empty()) paragraphs = {whole};
  for (const auto& raw : paragraphs) {
    const std::string paragraph = trimmed(raw);
    if (paragraph.empty()) continue;
    if (platform::text::graphemes(paragraph).size() <= static_cast<std::size_t>(maxLength)) {
      chunks.push_back(paragraph);
    } else {
      definedPack(definedSentences(paragraph), 0, maxLength, chunks);
    }
  }
  return chunks;
}

std::string definedPreprocess(std::string_view text, std::string_view language) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString decomposed =
      icu::Normalizer2::getNFKDInstance(status)->normalize(platform::text::toUnicode(text), status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    const bool emoji = (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F700 && c <= 0x1F7FF) ||
                       (c >= 0x1F800 && c <= 0x1F9FF) || (c >= 0x1FA00 && c <= 0x1FAFF) ||
                       (c >= 0x2600 && c <= 0x26FF) || (c >= 0x1F300 && c <= 0x1F64F) ||
                       (c >= 0x2700 && c <= 0x27BF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
    if (!emoji) kept.append(c);
  }
  std::string result = platform::text::toUtf8(kept);
  const std::pair<std::string_view, std::string_view> replacements[] = {{"\u2013", "-"},
                                                                        {"\u2011", "-"},
                                                                        {"\u2014", "-"},
                                                                        {"_", " "},
                                                                        {"\u201C", "\""},
                                                                        {"\u201D", "\""},
                                                                        {"\u2018", "'"},
                                                                        {"\u2019", "'"},
                                                                        {"\u00B4", "'"},
                                                                        {"`", "'"},
                                                                        {"[", " "},
                                                                        {"]", " "},
                                                                        {"|", " "},
                                                                        {"/", " "},
                                                                        {"#", " "},
                                                                        {"\u2192", " "},
                                                                        {"\u2190", " "},
                                                                        {"\u2665", ""},
                                                                        {"\u2606", ""},
                                                                        {"\u2661", ""},
                                                                        {"\u00A9", ""},
                                                                        {"\\", ""},
                                                                        {"@", " at "},
                                                                        {"e.g.,", "for example, "},
                                                                        {"i.e.,", "that is, "}};
  for (const auto& [from, to] : replacements) replaceAll(result, from, to);
  for (const std::string_view mark : {",", ".", "!", "?", ";", ":", "'"}) {
    replaceAll(result, " " + std::string(mark), mark);
  }
  for (const std::string_view quote : {"\"", "'", "`"}) {
    const std::string doubled = std::string(quote) + std::string(quote);
    while (result.find(doubled) != std::string::npos) replaceAll(result, doubled, quote);
  }
  static const Regex whitespace("\\s+");
  result = trimmed(whitespace.replacingMatches(result, " "));
  static const Regex closing("[.!?;:,'\"\\u201C\\u201D\\u2018\\u2019)\\]}…。」』】〉》›»]$");
  if (!result.empty() && closing.matches(result).empty()) result += ".";
  return "<" + std::string(language) + ">" + result + "</" + std::string(language) + ">";
}

std::string seededText(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> parts = {"word",       "Dr.",
                                                 "e.g.,",      "i.e.,",
                                                 "etc.",       " ",
                                                 " ",          "  ",
                                                 "\n",         "\n\n",
                                                 "\n \n",      "\r\n",
                                                 "\t",         ".",
                                                 ",",          "!",
                                                 "?",          ";",
                                                 ":",          "'",
                                                 "''",         "\"",
                                                 "\"\"",       "`",
                                                 "_",          "[",
                                                 "]",          "|",
                                                 "/",          "#",
                                                 "@",          "\\",
                                                 "-",          "\u2013",
                                                 "\u2014",     "\u2011",
                                                 "\u201C",     "\u201D",
                                                 "\u2018",     "\u2019",
                                                 "\u00B4",     "\u2192",
                                                 "\u2665",     "\u00A9",
                                                 "\u00A0",     "\u2003",
                                                 "\u2028",     "\u0085",
                                                 "\u000B",     "\u000C",
                                                 "\u2026",     "e\u0301",
                                                 "\u00E9",     "\uFB01",
                                                 "\U0001F600", "\u2600",
                                                 "\U0001F1EC", "\uC548\uB155",
                                                 "\u3002",     "\u300D",
                                                 ")",          "]",
                                                 "}",          "\u00BB",
                                                 "x",          "The",
                                                 "quick",      "fox",
                                                 "\u0301",     "\u2029",
                                                 "Ph.D.",      "Mrs.",
                                                 "\u3000",     "\xff",
                                                 "\xc3",       "\xe2\x80"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += parts[random() % parts.size()];
  return text;
}

TEST(Supertonic3TextDefinitionTest, PreprocessingFollowsEveryStepInOrder) {
  std::mt19937 random(31);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = seededText(random, random() % 16);
    ASSERT_EQ(Supertonic3UnicodeProcessor::preprocess(text, "en"), definedPreprocess(text, "en"))
        << "[" << text << "]";
  }
}

TEST(Supertonic3TextDefinitionTest, ChunksFollowParagraphsSentencesCommasAndWords) {
  std::mt19937 random(37);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = seededText(random, random() % 40);
    for (const int maxLength : {8, 20, 57, 70}) {
      ASSERT_EQ(Supertonic3UnicodeProcessor::splitIntoChunks(text, maxLength),
                definedChunks(text, maxLength))
          << maxLength << " [" << text << "]";
    }
  }
}

}  // namespace supertonic3_text_definition_test
}  // namespace corvane
