#include "whisper/core/string_helpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace string_helpers_test {
namespace {

TEST(StringHelpers, RemovingTrailingTakesUpToTheCount) {
  const struct {
    const char* text;
    std::size_t count;
    const char* left;
  } cases[] = {
      {"models//", 1, "models/"},
      {"models//", 5, "models"},
      {"models", 3, "models"},
      {"///", 2, "/"},
      {"", 1, ""},
      {"a/", 0, "a/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ferrowind::removingTrailing(c.text, '/', c.count), c.left) << c.text << c.count;
  }
}

// Counts words, as a tokenizer would count tokens.
std::vector<std::int64_t> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::int64_t> found;
  for (std::string word; stream >> word;) found.push_back(1);
  return found;
}

// Counts the words of a text that holds no capital letter, and nothing of any other: a
// fragment that starts a sentence does not count.
std::vector<std::int64_t> wordsWithoutCapitals(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return {};
  }
  return words(text);
}

TEST(StringHelpers, LastFragmentTriesSentenceThenClauseThenWordBreaks) {
  const std::string text = "First one. Second part, third words";
  const struct {
    std::string text;
    std::size_t minimum;
    ferrowind::FragmentCounter count;
    std::optional<std::string> fragment;
  } cases[] = {
      {text, 4, words, "Second part, third words"},    // after the last full stop
      {text, 5, words, std::nullopt},                  // no group gives five words
      {text, 2, wordsWithoutCapitals, "third words"},  // the sentence counts 0: the clause
      {text, 3, wordsWithoutCapitals, std::nullopt},   // the clause 2, the word "words" 1
      {"just some words", 1, words, "words"},          // only the space group breaks it
      {"nothing", 0, words, std::nullopt},             // no break at all
      {"", 0, words, std::nullopt},
      // Only the last break of a group is tried, line feeds and the en dash are breaks too,
      // and the fragment is trimmed.
      {"Hello!\n  two words  ", 2, words, "two words"},
      {"one \u2013 rest of it", 3, words, "rest of it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ferrowind::lastFragment(c.text, c.minimum, c.count), c.fragment)
        << c.text << " / " << c.minimum;
  }
}

}  // namespace
}  // namespace string_helpers_test
