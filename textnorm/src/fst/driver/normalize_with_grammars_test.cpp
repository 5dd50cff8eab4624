#include "textnorm/src/fst/driver/normalize_with_grammars.h"

#include <gtest/gtest.h>

#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm {
namespace normalize_with_grammars_test {

namespace g = ::textnorm::grammars;

g::Rule entry(std::string_view key, std::string_view value) {
  return g::writeTextEntry(key, g::insert(value));
}

g::Rule token(std::string_view text, std::string_view group, std::vector<g::Rule> entries) {
  return g::concat({g::removing(g::accept(text)),
                    g::writeToken(g::writeGroup(group, g::concat(std::move(entries))))});
}

g::Rule anyValue() { return g::plus(g::charactersExcept(g::utf8Character(), g::accept("\""))); }

// Reads the text entries of `keys` in this order only, speaking their values with spaces.
g::Rule readsInOrder(std::string_view group, const std::vector<std::string_view>& keys,
                     bool fixedOrder = false) {
  std::vector<g::Rule> fields;
  for (const auto key : keys) {
    if (!fields.empty()) fields.push_back(g::insert(" "));
    fields.push_back(g::readTextEntry(key, anyValue()));
  }
  if (fixedOrder) fields.push_back(g::removing(g::accept("preserve_order: true ")));
  return g::readToken(g::readGroup(group, g::concat(std::move(fields))));
}

// A classifier and verbalizer made for these tests: money written currency first but spoken
// amount first; a time of three fields spoken only in the order seconds, hours, minutes; dates
// with the fixed-order marker, spoken month, day, year; and a symbol no verbalizer speaks.
struct TestGrammars {
  ::fst::StdVectorFst classifier;
  ::fst::StdVectorFst verbalizer;
  ::fst::StdVectorFst postprocessor;
};

const TestGrammars& testGrammars() {
  static const TestGrammars grammars = [] {
    auto classifier = g::compact(g::star(g::alternatives({
        token("$5", "money", {entry("currency_maj", "dollars"), entry("integer_part", "five")}),
        token("5:06:07", "time",
              {entry("hours", "five"), entry("minutes", "six"), entry("seconds", "seven")}),
        token("Jan-5-2020", "date",
              {entry("month", "january"), entry("day", "fifth"), entry("year", "twenty twenty"),
               g::insert("preserve_order: true ")}),
        token("5-Jan-2020", "date",
              {entry("day", "fifth"), entry("month", "january"), entry("year", "twenty twenty"),
               g::insert("preserve_order: true ")}),
        token("#", "symbol", {entry("text", "hash")}),
        g::nameClass(g::Tokenization::words).classifier,
        g::removing(g::whitespaceCharacter()),
    })));
    auto verbalizer = g::compact(g::alternatives({
        g::nameVerbalizer(),
        readsInOrder("money", {"integer_part", "currency_maj"}),
        readsInOrder("time", {"seconds", "hours", "minutes"}),
        readsInOrder("date", {"month", "day", "year"}, true),
    }));
    return TestGrammars{classifier, verbalizer, g::compact(g::englishPunctuationSpacing())};
  }();
  return grammars;
}

std::string normalized(std::string_view text, std::string_view separator = " ") {
  const auto& grammars = testGrammars();
  return normalize_with_grammars(grammars.classifier, grammars.verbalizer, &grammars.postprocessor,
                                 text, separator);
}

TEST(NormalizeWithGrammars, SpeaksEachTokenInTheFirstOrderTheVerbalizerReads) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"I have $5.", "I have five dollars."},
      {"at 5:06:07 sharp", "at seven five six sharp"},
      {"on Jan-5-2020", "on january fifth twenty twenty"},
      // Written in an order the verbalizer does not read, and fixed: no other order is tried,
      // and the token keeps what the classifier wrote.
      {"on 5-Jan-2020", "on fifth january twenty twenty"},
      // No verbalizer speaks a symbol: it keeps its text instead of vanishing.
      {"a # b", "a hash b"},
      {"  spaced \t out  ", "spaced out"},
      {"hello (world) , it's", "hello (world) , it's"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalized(text), expected) << text;
}

TEST(NormalizeWithGrammars, AnEmptySeparatorJoinsThePiecesDirectly) {
  EXPECT_EQ(normalized("I have $5", ""), "Ihavefive dollars");
}

TEST(NormalizeWithGrammars, TextTheClassifierDoesNotReadComesBackByteForByte) {
  const auto onlyX = g::compact(g::accept("x"));
  const auto& grammars = testGrammars();
  for (const std::string_view text : {"  y  ", "", "\xE4\xB8"}) {
    EXPECT_EQ(normalize_with_grammars(onlyX, grammars.verbalizer, nullptr, text, " "), text);
  }
}

}  // namespace normalize_with_grammars_test
}  // namespace textnorm
