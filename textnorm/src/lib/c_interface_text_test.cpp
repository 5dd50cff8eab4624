#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "platform/text/utf8.h"
#include "textnorm.h"

namespace textnorm::c_interface_text_test {
namespace {

using EntryPoint = char* (*)(const char*);

constexpr std::array<EntryPoint, 4> kEntryPoints = {textnorm_itn, textnorm_itn_sentence,
                                                    textnorm_tn, textnorm_tn_sentence};

std::optional<std::string> call(EntryPoint entryPoint, const std::string& text) {
  char* result = entryPoint(text.c_str());
  if (result == nullptr) return std::nullopt;
  std::string copy(result);
  textnorm_free_string(result);
  return copy;
}

std::string withoutWhitespace(std::string_view text) {
  static const std::array<std::string_view, 25> kSpaces = {
      "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  std::string out(text);
  for (const std::string_view space : kSpaces) {
    for (std::size_t at = out.find(space); at != std::string::npos; at = out.find(space, at)) {
      out.erase(at, space.size());
    }
  }
  return out;
}

// Text that no class reads (no word of the classes can form from these pieces) comes back with
// only its white space changed.
TEST(CInterfaceTextTest, UnreadRandomTextComesBackUpToWhiteSpace) {
  // No digits, no full stop (x.zz is a domain) and no symbol the written-to-spoken classes have a
  // word for.
  const std::array<std::string_view, 21> pieces = {"x",
                                                   "y",
                                                   "Z",
                                                   "'",
                                                   "\"",
                                                   "(",
                                                   ")",
                                                   "{",
                                                   "}",
                                                   "[",
                                                   "]",
                                                   ",",
                                                   "!",
                                                   "?",
                                                   ";",
                                                   "\u4E2D\u6587",
                                                   "\U0001F600",
                                                   "e\u0301",
                                                   "\u2013",
                                                   " ",
                                                   "\t\u00A0\u3000\n"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
    for (const EntryPoint entryPoint : kEntryPoints) {
      const std::optional<std::string> result = call(entryPoint, text);
      ASSERT_TRUE(result.has_value()) << text;
      EXPECT_EQ(withoutWhitespace(*result), withoutWhitespace(text)) << text;
    }
  }
}

// Bytes straight from a generator, mostly not UTF-8: each call gives null for text that is not
// UTF-8 and UTF-8 for text that is, and never reads or writes outside its buffers (the sanitizer
// builds watch that).
// Dictated text through the entry points the way callers use them: a number of several scales is
// written whole, a mixed number keeps its whole part, and the pronoun "I" keeps its capital
// (they were "1000234 thousand", "1 and a half" and "i have 2").
TEST(CInterfaceTextTest, WritesDictatedNumbersWhole) {
  const struct {
    EntryPoint entryPoint;
    const char* text;
    const char* expected;
  } cases[] = {
      {textnorm_itn, "one million two hundred thirty four thousand", "1234000"},
      {textnorm_itn_sentence, "one million two hundred thirty four thousand people",
       "1234000 people"},
      {textnorm_itn, "one and a half", "1 1/2"},
      {textnorm_itn, "I have two", "I have two"},
      {textnorm_itn_sentence, "I have one and a half apples", "I have 1 1/2 apples"},
  };
  for (const auto& [entryPoint, text, expected] : cases) {
    EXPECT_EQ(call(entryPoint, text), expected) << text;
  }
}

// Fault: two tens words in a row were added up ("in twenty twenty" gave "in 40"), and the span
// entry read a pair as the digits of a telephone number ("twenty thirty" gave "203-0"). "twenty
// twenty" is a year as "twenty nineteen" is; any other such pair stays as it was said, through
// either entry. The span entry reads its whole text as one item: a sentence is left as it is,
// unless a spelled letter beside a number makes it a code, whose pairs are a model's number.
TEST(CInterfaceTextTest, TwoTensWordsAreAYearOrStayWords) {
  const struct {
    const char* text;
    const char* sentence;
    const char* span;
  } cases[] = {
      {"we sold five hundred units in twenty twenty", "we sold 500 units in 2020",
       "we sold five hundred units in twenty twenty"},
      {"we sold five hundred units in twenty nineteen", "we sold 500 units in 2019",
       "we sold five hundred units in twenty nineteen"},
      {"it opened in twenty twenty one", "it opened in 2021", "it opened in twenty twenty one"},
      {"the score was sixty sixty", "the score was sixty sixty", "the score was sixty sixty"},
      {"a fifty fifty chance of twenty thirty", "a fifty fifty chance of twenty thirty",
       "a 5050 chance of 2030"},
      {"sixty sixty five", "sixty sixty five", "sixty sixty five"},
      {"sixty, sixty five", "60, 65", "sixty, sixty five"},
      {"twenty twenty", "2020", "2020"},
      {"twenty thirty", "twenty thirty", "twenty thirty"},
      {"fifty fifty", "fifty fifty", "fifty fifty"},
      {"sixty sixty", "sixty sixty", "sixty sixty"},
      {"forty twenty", "forty twenty", "forty twenty"},
      {"Sixty SIXTY", "Sixty SIXTY", "Sixty SIXTY"},
      {"five five five twenty thirty", "five five five twenty thirty",
       "five five five twenty thirty"},
      {"b twenty twenty", "b 2020", "b 2020"},
  };
  for (const auto& [text, sentence, span] : cases) {
    EXPECT_EQ(call(textnorm_itn_sentence, text), sentence) << text;
    EXPECT_EQ(call(textnorm_itn, text), span) << text;
  }
}

// A trailing "o" is no zero: a recogniser that writes "o'clock" as two words leaves the hour
// before it, which read "50 clock" when the "o" counted.
TEST(CInterfaceTextTest, AnHourBeforeOClockKeepsItsWord) {
  for (const char* text : {"meet me at five o clock", "it starts at one o clock"}) {
    EXPECT_EQ(call(textnorm_itn_sentence, text), text);
  }
}

TEST(CInterfaceTextTest, ArbitraryBytesGiveNullOrUtf8) {
  std::mt19937 random(17122026);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += static_cast<char>(byte(random));
    for (const EntryPoint entryPoint : kEntryPoints) {
      const std::optional<std::string> result = call(entryPoint, text);
      EXPECT_EQ(result.has_value(), platform::text::isValidUtf8(text));
      if (result) {
        EXPECT_TRUE(platform::text::isValidUtf8(*result)) << text;
      }
    }
  }
}

class InvalidUtf8Test : public ::testing::TestWithParam<std::string_view> {};

TEST_P(InvalidUtf8Test, GivesNullFromEveryTextEntryPoint) {
  const std::string text = "say " + std::string(GetParam()) + " comma";
  for (const EntryPoint entryPoint : kEntryPoints) {
    EXPECT_EQ(call(entryPoint, text), std::nullopt);
  }
  EXPECT_EQ(textnorm_itn_sentence_with(text.c_str(), 1, 4, 1), nullptr);
  const std::uint32_t rules = textnorm_rule_count();
  textnorm_add_rule(text.c_str(), "x");
  EXPECT_EQ(textnorm_rule_count(), rules);
}

INSTANTIATE_TEST_SUITE_P(Sequences, InvalidUtf8Test,
                         ::testing::Values("\xFF", "\x80", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"));

}  // namespace
}  // namespace textnorm::c_interface_text_test
