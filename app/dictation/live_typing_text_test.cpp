#include "app/dictation/live_typing_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/characters.h"

namespace sayl {
namespace {

TEST(LiveTypingTextTest, ClauseBoundariesWaitForNumbersAndGrowingEllipses) {
  struct Case {
    std::string text;
    bool boundary;
  };
  const std::vector<Case> cases = {
      {"done.", true}, {"yes,", true},     {"in 2024,", false},  {"wait..", false}, {",", true},
      {"", false},     {"hello", false},   {"hello ", false},    {"why?", true},    {"so…", true},
      {"好。", true},  {"step 3.", false}, {"Dr. Smith", false}, {"really!", true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(endsAtClauseBoundary(test.text), test.boundary) << test.text;
  }
}

TEST(LiveTypingTextTest, EveryCharacterOfTheBoundaryLiteralEndsAClause) {
  const std::vector<std::string_view> characters =
      platform::text::graphemes(clauseBoundaryCharacters);
  EXPECT_EQ(characters.size(), 14u);
  for (const std::string_view character : characters) {
    EXPECT_TRUE(endsAtClauseBoundary("word" + std::string(character))) << character;
  }
  for (const std::string_view character : platform::text::graphemes(sentenceEndCharacters)) {
    EXPECT_TRUE(isSentenceEndCharacter(character)) << character;
  }
  EXPECT_FALSE(isSentenceEndCharacter(","));
}

TEST(LiveTypingTextTest, CharacterPrefixMustEndOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::string prefix;
    std::optional<std::string> rest;
  };
  const std::vector<Case> cases = {
      {"hello world", "hello ", "world"},
      {"hello world", "", "hello world"},
      {"hello", "hello", ""},
      {"Hello world", "hello", std::nullopt},
      {"hell", "hello", std::nullopt},
      // An accent that follows joins the base letter: "cafe" is no prefix of "café".
      {"cafe\xCC\x81 au lait", "cafe", std::nullopt},
  };
  for (const auto& test : cases) {
    const auto rest = textAfterCharacterPrefix(test.text, test.prefix);
    EXPECT_EQ(rest ? std::optional<std::string>(std::string(*rest)) : std::nullopt, test.rest)
        << test.text << " / " << test.prefix;
  }
}

TEST(LiveTypingTextTest, DisplayTailKeepsTheLast200CharactersFromAWordStart) {
  const std::string shortText(150, 'a');
  EXPECT_EQ(liveDisplayTail(shortText), shortText);

  std::string words;
  while (words.size() < 500) words += "word" + std::to_string(words.size() % 7) + " ";
  words.resize(500);
  const std::string last200 = words.substr(300);
  const std::string expected = "… " + last200.substr(last200.find(' ') + 1);
  EXPECT_EQ(liveDisplayTail(words), expected);
  EXPECT_LE(platform::text::characterCount(liveDisplayTail(words)), 202u);

  const std::string run(500, 'x');
  EXPECT_EQ(liveDisplayTail(run), "… " + std::string(200, 'x'));
}

TEST(LiveTypingTextTest, WordCharactersAreLettersAndNumbers) {
  for (const std::string character : {"a", "Z", "é", "7", "٣", "好"}) {
    EXPECT_TRUE(isWordCharacter(character)) << character;
  }
  for (const std::string character : {" ", ",", "-", ".", ""}) {
    EXPECT_FALSE(isWordCharacter(character)) << character;
  }
}

}  // namespace
}  // namespace sayl
