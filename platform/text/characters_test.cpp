#include "platform/text/characters.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/text/text_case.h"

namespace platform::text {
namespace {

TEST(CharactersTest, GraphemesKeepCombiningMarksAndFlagsTogether) {
  const std::vector<std::string_view> characters = graphemes("e\u0301a\r\n\U0001F1EC\U0001F1E7");
  ASSERT_EQ(characters.size(), 4u);
  EXPECT_EQ(characters[0], "e\u0301");
  EXPECT_EQ(characters[2], "\r\n");
  EXPECT_TRUE(graphemes("").empty());
}

// ASCII text takes a short way; it must split and lower-case as the full rules do, which a
// non-ASCII character at the end of the same text forces.
TEST(CharactersTest, AsciiTextSplitsAndLowerCasesAsTheFullRulesDo) {
  std::string everyByte;
  for (int c = 1; c < 0x80; ++c) everyByte += static_cast<char>(c);
  for (const std::string& ascii :
       {everyByte, std::string("a\r\nb\n\rc\r"), std::string("Hello, World!\r\n"),
        std::string("\r"), std::string("MiXeD iStAnBuL")}) {
    SCOPED_TRACE(ascii);
    const std::string forced = ascii + "\u00C9";
    std::vector<std::string_view> full = graphemes(forced);
    ASSERT_FALSE(full.empty());
    full.pop_back();
    EXPECT_EQ(graphemes(ascii), full);
    EXPECT_EQ(lowercased(ascii) + "\u00E9", lowercased(forced));
  }
}

// ICU's character breaks over the whole text: what graphemes() must give, however it gets there.
std::vector<std::string_view> icuClusters(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  iterator->setText(utext, status);
  std::vector<std::string_view> clusters;
  int32_t start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = iterator->next()) {
    clusters.push_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  utext_close(utext);
  return clusters;
}

bool isNoSpace(std::string_view character) {
  return character.front() != ' ' && character.front() != '\r';
}

// ASCII next to combining marks, joiners, flags, Hangul jamo, CR LF and prepended marks, in
// every order a seeded shuffle of pieces makes.
TEST(CharactersTest, GraphemesCutMixedTextAsTheBreakRulesDo) {
  const std::vector<std::string> pieces = {
      "a",          "e",          " ",      "\r",       "\n",    "\r\n", ".", "#", "1", "\t",
      "\u0301",                              // combining acute
      "\u200d",                              // zero-width joiner
      "\U0001F469", "\U0001F467",            // woman, girl (a joined family with U+200D)
      "\U0001F1EC", "\U0001F1E7",            // regional indicators
      "\u1100",     "\u1161",     "\u11a8",  // Hangul L, V, T jamo
      "\u0600",                              // a prepended mark
      "\u0903",                              // a spacing mark
      "\ufe0f",                              // variation selector
      "\u00e9",     "\u4e2d",     "\xff",   "\xe2\x82",  // the last two no UTF-8
      "\x01",       "\x7f",                              // controls
      "\u00a9",     "\u2764",                            // pictographs
      "\u00e0",     "\u2014",     "\u201c", "\u0915",   "\u094d"};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int piece = 0; piece < length; ++piece) text += pieces[random() % pieces.size()];
    const auto clusters = icuClusters(text);
    ASSERT_EQ(graphemes(text), clusters) << text;
    ASSERT_EQ(characterCount(text), clusters.size()) << text;
    std::size_t leading = 0;
    for (std::size_t index = 0; index < clusters.size() && isNoSpace(clusters[index]); ++index) {
      leading += clusters[index].size();
    }
    ASSERT_EQ(leadingCharacters(text, isNoSpace), text.substr(0, leading)) << text;
  }
}

int charactersLookedAt = 0;

bool isLetterCounted(std::string_view character) {
  ++charactersLookedAt;
  return isLetter(character);
}

TEST(CharactersTest, LeadingCharactersLookNoFurtherThanTheFirstThatFails) {
  const struct {
    std::string text;
    std::string leading;
    int lookedAt;
  } cases[] = {
      {"", "", 0},
      {"word", "word", 4},
      {"e\u0301te\u0301, and a long rest of the text", "e\u0301te\u0301", 4},
      {"\U0001F469\u200d\U0001F467 family", "", 1},
      {"na\u00efve\u200d\U0001F467 and more", "na\u00efve\u200d", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    charactersLookedAt = 0;
    EXPECT_EQ(leadingCharacters(c.text, isLetterCounted), c.leading);
    EXPECT_EQ(charactersLookedAt, c.lookedAt);
  }
}

TEST(CharactersTest, PrecomposedComposesCanonically) {
  EXPECT_EQ(precomposed("cafe\u0301"), "café");
}

TEST(CharactersTest, FoldingDropsCaseAndDiacritics) {
  EXPECT_EQ(foldedCaseAndDiacritics("Ñ"), "n");
  EXPECT_EQ(foldedCaseAndDiacritics("ï"), "i");
  EXPECT_EQ(foldedCaseAndDiacritics("Ç"), "c");
  EXPECT_EQ(foldedCaseAndDiacritics("-"), "-");
}

struct PropertyCase {
  const char* character;
  bool letter, whitespace, punctuation, lineBreak, uppercase;
};

class CharacterPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(CharacterPropertyTest, ReadsTheCharactersProperties) {
  const PropertyCase& c = GetParam();
  EXPECT_EQ(isLetter(c.character), c.letter);
  EXPECT_EQ(isWhitespace(c.character), c.whitespace);
  EXPECT_EQ(isPunctuation(c.character), c.punctuation);
  EXPECT_EQ(isLineBreak(c.character), c.lineBreak);
  EXPECT_EQ(isUppercase(c.character), c.uppercase);
}

INSTANTIATE_TEST_SUITE_P(Cases, CharacterPropertyTest,
                         ::testing::Values(PropertyCase{"A", true, false, false, false, true},
                                           PropertyCase{"é", true, false, false, false, false},
                                           PropertyCase{"E\u0301", true, false, false, false, true},
                                           PropertyCase{"\n", false, true, false, true, false},
                                           PropertyCase{"\u2028", false, true, false, true, false},
                                           PropertyCase{".", false, false, true, false, false},
                                           PropertyCase{"\u201D", false, false, true, false, false},
                                           PropertyCase{"1", false, false, false, false, false}));

TEST(CharactersTest, TrimmingKeepsLineBreaksWhenOnlyHorizontalSpaceGoes) {
  EXPECT_EQ(trimmingHorizontalWhitespace(" \t\u00A0a b\n \t"), "a b\n");
  EXPECT_EQ(trimmingWhitespace(" \n\ta b\r\n"), "a b");
  EXPECT_EQ(trimmingWhitespace(" \n "), "");
}

TEST(CharactersTest, CaseMappingIsNotLocaleDependent) {
  EXPECT_EQ(uppercased("istanbul ß"), "ISTANBUL SS");
  EXPECT_EQ(lowercased("ÉCOLE"), "école");
}

}  // namespace
}  // namespace platform::text
