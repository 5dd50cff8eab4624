#include "textnorm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace tn_language_test {

constexpr const char* kLanguages[] = {"en", "zh", "ja", "fr", "es", "de", "hi"};

std::optional<std::string> spoken(const char* text, const char* lang) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text, lang), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

std::string withoutWhitespace(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const auto length = whitespace_length(text, i);
    if (length > 0) {
      i += length;
    } else {
      kept += text[i++];
    }
  }
  return kept;
}

TEST(TnLanguage, RefusesWhatItCannotRead) {
  const struct {
    const char* what;
    const char* text;
    const char* lang;
  } cases[] = {
      {"no text", nullptr, "en"},
      {"no language", "text", nullptr},
      {"a code in upper case", "text", "EN"},
      {"a three-letter code", "text", "eng"},
      {"a one-letter code", "text", "e"},
      {"an empty code", "text", ""},
      {"an unknown code", "text", "it"},
      {"a code that is not UTF-8", "text", "\xFF\xFE"},
      {"a lone byte that starts nothing", "a \xFF b", "en"},
      {"a character cut short", "a \xE4\xB8", "zh"},
      {"an encoded surrogate", "\xED\xA0\x80", "de"},
      {"an overlong encoding", "\xC0\xAF", "fr"},
  };
  for (const auto& [what, text, lang] : cases) EXPECT_EQ(spoken(text, lang), std::nullopt) << what;
}

TEST(TnLanguage, EveryLanguageGivesATextForEmptyAndOrdinaryInput) {
  for (const auto* lang : kLanguages) {
    EXPECT_EQ(spoken("", lang), "") << lang;
    EXPECT_EQ(spoken("x", lang), "x") << lang;
  }
}

// Random text of words, digits, quotes, braces, punctuation, CJK, emoji and whitespace of
// several kinds.
std::string randomText(std::mt19937& random, std::size_t pieces) {
  static constexpr const char* kPieces[] = {
      "word", "Äpfel", "5",  "2020", "3.14",   "\"", "'",      "``",       "(",    ")", "{",
      "}",    "[",     "]",  ".",    ",",      "!",  "?",      ";",        ":",    "-", "$",
      "%",    "我",    "有", "。",   "りんご", "、", "😀",      "👍🏽", "नमस्ते", "।", "«",
      "»",    "¿",     " ",  "  ",   "\t",     "\n", "\u3000", "\u00A0"};
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(random)];
  return text;
}

std::string withoutDigits(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }),
             text.end());
  return text;
}

// Every language reads the digits (their own tests); text without them is left as it was.
TEST(TnLanguage, RandomTextWithoutDigitsComesBackUnchangedUpToWhitespaceInEveryLanguage) {
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    const auto text = withoutDigits(randomText(random, 30));
    for (const auto* lang : kLanguages) {
      const auto result = spoken(text.c_str(), lang);
      ASSERT_TRUE(result) << lang << ": " << text;
      EXPECT_EQ(withoutWhitespace(*result), withoutWhitespace(text)) << lang << ": " << text;
    }
  }
}

TEST(TnLanguage, LongTextIsNormalizedInPiecesWithoutLosingAnything) {
  std::mt19937 random(29);
  const auto sentences = withoutDigits(randomText(random, 4000));
  const auto unbroken = std::string(10000, 'a') + "我有五个苹果" + std::string(5000, 'b');
  for (const auto& text : {sentences, unbroken}) {
    // Hindi's pieces are cut like English's; English itself now reads the digits.
    for (const auto* lang : {"hi", "zh"}) {
      const auto result = spoken(text.c_str(), lang);
      ASSERT_TRUE(result) << lang;
      EXPECT_EQ(withoutWhitespace(*result), withoutWhitespace(text)) << lang;
    }
  }
}

TEST(TnLanguage, ThreadsCallEveryLanguageAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> results(14);
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      results[t] = spoken("Hello, world (again)!", kLanguages[t % std::size(kLanguages)]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, "Hello, world (again)!");
}

}  // namespace tn_language_test
}  // namespace textnorm
