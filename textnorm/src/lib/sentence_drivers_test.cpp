#include "textnorm/src/lib/sentence_drivers.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "textnorm/src/lib/number_word_runs.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm::sentence_drivers_test {
namespace {

std::optional<std::string> lookUp(const std::map<std::string_view, std::string_view>& table,
                                  std::string_view text) {
  const auto found = table.find(text);
  if (found == table.end()) return std::nullopt;
  return std::string(found->second);
}

// Greetings of one and two words, to show which span wins.
std::optional<std::string> greeting(std::string_view text) {
  static const std::map<std::string_view, std::string_view> table = {
      {"good morning", "GM"},
      {"good", "G"},
      {"morning", "M"},
      {"same text", "same text"},  // an answer equal to the span is no rewrite
      {"blank", " \t"},            // nor is one of white space only
      {"padded", " P "},           // kept untrimmed
      {"ab", "xy"}};
  return lookUp(table, text);
}

// Reads a run of digit words as its digits, as a number class would.
std::optional<std::string> digits(std::string_view text) {
  static const std::map<std::string_view, char> values = {
      {"zero", '0'}, {"one", '1'}, {"two", '2'},   {"three", '3'}, {"four", '4'},
      {"five", '5'}, {"six", '6'}, {"seven", '7'}, {"eight", '8'}, {"nine", '9'}};
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const auto found = values.find(text.substr(start, end - start));
    if (found == values.end()) return std::nullopt;
    out += found->second;
    start = end + 1;
  }
  return out;
}

// A telephone class: exactly seven digit words.
std::optional<std::string> telephone(std::string_view text) {
  std::optional<std::string> read = digits(text);
  if (!read || read->size() != 7) return std::nullopt;
  return read->substr(0, 3) + "-" + read->substr(3);
}

std::optional<std::string> ordinal(std::string_view text) {
  static const std::map<std::string_view, std::string_view> table = {{"second", "2nd"},
                                                                     {"second place", "2nd place"}};
  return lookUp(table, text);
}

std::optional<std::string> grouped(std::string_view text) {
  std::optional<std::string> read = digits(text);
  if (read) *read = "g" + *read;
  return read;
}

constexpr std::array<NormalizationClass, 1> kGreetings = {greeting};

struct DriverCase {
  std::string_view text;
  std::uint32_t spanLimit;
  std::string_view result;
};

class TnSentenceTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(TnSentenceTest, RewritesTheLongestSpanFromEachToken) {
  EXPECT_EQ(tn_sentence(GetParam().text, GetParam().spanLimit, kGreetings), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TnSentenceTest,
    ::testing::Values(
        DriverCase{"good morning all", 16, "GM all"}, DriverCase{"good morning all", 1, "G M all"},
        DriverCase{"good morning all", 0, "G M all"},  // a limit of 0 counts as 1
        DriverCase{"a good morning", 2, "a GM"}, DriverCase{"same text", 16, "same text"},
        DriverCase{"blank", 16, "blank"}, DriverCase{"x padded y", 16, "x  P  y"},
        // Untouched tokens keep their text; white space becomes single spaces.
        DriverCase{"  Hello,\t\t(world)!  ", 16, "Hello, (world)!"},
        DriverCase{"hello!world", 16, "hello! world"}, DriverCase{"(good)morning", 16, "(G) M"},
        DriverCase{"``quoted''", 16, "\"quoted''"}, DriverCase{" \n\u3000 ", 16, ""}));

// A rewrite that equals its span lets the shorter spans try.
TEST(TnSentenceTest, ShorterSpansTryWhenTheLongerAnswerIsNoRewrite) {
  constexpr std::array<NormalizationClass, 1> classes = {
      [](std::string_view text) -> std::optional<std::string> {
        if (text == "x y") return std::string("x y");
        if (text == "x") return std::string("X");
        return std::nullopt;
      }};
  EXPECT_EQ(tn_sentence("x y", 16, classes), "X y");
}

// The span limit counts tokens: "(555)" is three of them.
TEST(TnSentenceTest, SpanLimitCountsTokensNotWords) {
  constexpr std::array<NormalizationClass, 1> classes = {
      [](std::string_view text) -> std::optional<std::string> {
        if (text == "(555)") return std::string("five five five");
        return std::nullopt;
      }};
  EXPECT_EQ(tn_sentence("call (555)", 3, classes), "call five five five");
  EXPECT_EQ(tn_sentence("call (555)", 2, classes), "call (555)");
}

constexpr ItnSentenceOptions kPlain{};
constexpr ItnSentenceOptions kGroupedNumbers{.grouped_numbers = true};
constexpr ItnSentenceOptions kSecondAsWord{.second_as_word = true};

struct ItnDriverCase {
  std::string_view text;
  ItnSentenceOptions options;
  std::string_view result;
};

class ItnSentenceTest : public ::testing::TestWithParam<ItnDriverCase> {};

TEST_P(ItnSentenceTest, OffersSpansByTheOptions) {
  constexpr std::array<ItnSentenceClass, 4> classes = {
      {{greeting, ItnSentenceCondition::always},
       {grouped, ItnSentenceCondition::grouped_numbers},
       {ordinal, ItnSentenceCondition::not_bare_second},
       {digits, ItnSentenceCondition::plain_numbers}}};
  EXPECT_EQ(itn_sentence(GetParam().text, 16, GetParam().options, classes), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ItnSentenceTest,
    ::testing::Values(ItnDriverCase{"good morning", kPlain, "GM"},
                      ItnDriverCase{"the second", kPlain, "the 2nd"},
                      ItnDriverCase{"the second", kSecondAsWord, "the second"},
                      ItnDriverCase{"the second place", kSecondAsWord, "the 2nd place"},
                      ItnDriverCase{"take one two three", kPlain, "take 123"},
                      ItnDriverCase{"take one two three", kGroupedNumbers, "take g123"},
                      ItnDriverCase{"pin one two three four five", kGroupedNumbers, "pin g12345"},
                      ItnDriverCase{"  ", kGroupedNumbers, ""}));

// A run of digit words is read whole or not at all: a class that reads only part of it would leave
// a dictated telephone number split ("5551 234").
class DigitWordRunTest : public ::testing::TestWithParam<ItnDriverCase> {};

TEST_P(DigitWordRunTest, NeverReadsPartOfARun) {
  constexpr std::array<ItnSentenceClass, 2> classes = {
      {{telephone, ItnSentenceCondition::always}, {digits, ItnSentenceCondition::plain_numbers}}};
  EXPECT_EQ(itn_sentence(GetParam().text, 16, GetParam().options, classes), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DigitWordRunTest,
    ::testing::Values(
        ItnDriverCase{"call five five five one two three four now", kPlain, "call 555-1234 now"},
        ItnDriverCase{"call five five five one two three four five now", kPlain,
                      "call 55512345 now"},
        ItnDriverCase{"I have two three year old kids", kPlain, "I have 23 year old kids"},
        ItnDriverCase{"dial one two three four five six", kPlain, "dial 123456"},
        // Punctuation ends a run.
        ItnDriverCase{"one two, three four five six", kPlain, "12, 3456"}));

TEST(DigitWordRunTest, WithoutATelephoneClassTheWholeRunIsOneNumber) {
  constexpr std::array<ItnSentenceClass, 1> classes = {
      {{digits, ItnSentenceCondition::plain_numbers}}};
  EXPECT_EQ(itn_sentence("call five five five one two three four", 16, kPlain, classes),
            "call 5551234");
}

// Reads one tens word as its number, or "twenty twenty" as a year, as the number classes do.
std::optional<std::string> tens(std::string_view text) {
  static const std::map<std::string_view, std::string_view> table = {
      {"twenty", "20"}, {"sixty", "60"}, {"Sixty", "60"}, {"twenty twenty", "2020"}};
  return lookUp(table, text);
}

// Two tens words in a row are read whole or left as said: reading one of them alone would leave
// "60 sixty".
class TensWordPairTest : public ::testing::TestWithParam<ItnDriverCase> {};

TEST_P(TensWordPairTest, NeverReadsOneOfTwoTensWords) {
  constexpr std::array<ItnSentenceClass, 1> classes = {{{tens, ItnSentenceCondition::always}}};
  EXPECT_EQ(itn_sentence(GetParam().text, 16, GetParam().options, classes), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Pairs, TensWordPairTest,
                         ::testing::Values(ItnDriverCase{"it was sixty sixty at half time", kPlain,
                                                         "it was sixty sixty at half time"},
                                           ItnDriverCase{"Sixty SIXTY", kPlain, "Sixty SIXTY"},
                                           ItnDriverCase{"sixty sixty sixty", kPlain,
                                                         "sixty sixty sixty"},
                                           ItnDriverCase{"in twenty twenty", kPlain, "in 2020"},
                                           ItnDriverCase{"sixty people and twenty more", kPlain,
                                                         "60 people and 20 more"},
                                           // Punctuation parts them.
                                           ItnDriverCase{"sixty, sixty", kPlain, "60, 60"}));

TEST(DigitWordTest, KnowsTheDigitWordsInAnyAsciiCase) {
  for (const std::string_view word : {"o", "Oh", "zero", "one", "NINE"}) {
    EXPECT_TRUE(is_digit_word(word)) << word;
  }
  for (const std::string_view word : {"ten", "ones", "", "0"}) {
    EXPECT_FALSE(is_digit_word(word)) << word;
  }
}

// The text's final full stop ends the sentence: it is no abbreviation's dot for a key that is an
// everyday word, and after an abbreviation it ends the sentence too; inside the text the
// abbreviation stays.
TEST(TnSentenceTest, TheFinalFullStopEndsTheSentence) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Come in.", "Come in."},
      {"The answer is No.", "The answer is No."},
      {"The No. 5 bus.", "The number five bus."},
      {"See Dr.", "See doctor."},
      {"We meet at 5 p.m.", "We meet at five PM."},
      {"The polls close at 8 p.m.", "The polls close at eight PM."},
      {"We open at 7 a.m. and close at 10:30 p.m.",
       "We open at seven AM and close at ten thirty PM."},
      {"She moved to the U.S.", "She moved to the US."},
      {"He works at Apple Inc.", "He works at Apple incorporated."},
      {"Bring pens, paper, etc.", "Bring pens, paper, et cetera."},
      {"It ends .", "It ends ."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tn_sentence(text, 16), expected) << text;
}

// Written forms of everyday English, each with its reading as a speaker says it.
TEST(TnSentenceTest, ReadsWrittenFormsAsTheyAreSaid) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Her number is 555-0123.", "Her number is five five five, zero one two three."},
      {"Call 555-123-4567 now.", "Call five five five, one two three, four five six seven now."},
      {"Wait 10-15 minutes.", "Wait ten - fifteen minutes."},
      {"It is a 50-50 chance.", "It is a fifty - fifty chance."},
      {"Pages 100-1000 are blank.", "Pages one hundred - one thousand are blank."},
      {"Cut a 2x4 into 3 pieces.", "Cut a two by four into three pieces."},
      {"The quarter ended on 2021-09-30.",
       "The quarter ended on september thirtieth twenty twenty one."},
      {"Apollo 11 landed on July 20, 1969.",
       "Apollo eleven landed on july twentieth, nineteen sixty nine."},
      {"The company earned $5 million in the 1990s.",
       "The company earned five million dollars in the nineteen nineties."},
      {"World War II ended in 1945.", "World War two ended in nineteen forty five."},
      {"Louis XIV ruled France.", "Louis the fourteenth ruled France."},
      {"Super Bowl LVII was played in 2023.",
       "Super Bowl fifty seven was played in twenty twenty three."},
      {"Read Chapter IV first.", "Read Chapter four first."},
      {"Temperatures fell to -5 °C overnight.",
       "Temperatures fell to minus five degrees Celsius overnight."},
      {"Email john@example.com for details.", "Email john at example dot com for details."},
      {"A well-known author was born in 1899.",
       "A well-known author was born in eighteen ninety nine."},
      {"Open 24/7, except on Dec. 25.", "Open twenty four seven, except on december twenty fifth."},
      {"In an emergency, call 911.", "In an emergency, call nine one one."},
      {"Soldiers march 10 miles a day, and may rest on May 2.",
       "Soldiers march ten miles a day, and may rest on may second."},
      {"The song hit #1 and stayed at No. 1 for 3 weeks.",
       "The song hit number one and stayed at number one for three weeks."},
      {"The project cost \u00A31.2bn.", "The project cost one point two billion pounds."},
      {"The new chip is 3x faster and 1.5x cheaper.",
       "The new chip is three x faster and one point five x cheaper."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tn_sentence(text, 16), expected) << text;
}

// Fault: "in" before a year was read as the unit of a number before it ("five hundred inches
// twenty twenty"); before anything else it still is one.
TEST(TnSentenceTest, InBeforeAYearIsNoUnit) {
  EXPECT_EQ(tn_sentence("We sold 500 in 2020.", 16), "We sold five hundred in twenty twenty.");
  EXPECT_EQ(tn_sentence("It grew 5 in 1999 and 2 in 2001", 16),
            "It grew five in nineteen ninety nine and two in two thousand one");
  EXPECT_EQ(tn_sentence("It grew 5-10 in 1990-1995.", 16),
            "It grew five - ten in nineteen ninety to nineteen ninety five.");
  EXPECT_EQ(tn_sentence("a 12 in pipe", 16), "a twelve inches pipe");
}

// Fault: the comma after an amount was read into its cents and lost ("nineteen point nine nine
// dollars today").
TEST(TnSentenceTest, MoneyKeepsItsCentsAndTheCommaAfterIt) {
  EXPECT_EQ(tn_sentence("$19.99, today", 16), "nineteen dollars ninety nine cents, today");
  EXPECT_EQ(tn_sentence("It was $5.50; then $2.", 16),
            "It was five dollars fifty cents; then two dollars.");
}

}  // namespace
}  // namespace textnorm::sentence_drivers_test
