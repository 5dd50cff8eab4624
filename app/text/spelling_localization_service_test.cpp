#include "app/text/spelling_localization_service.h"

#include <string>

#include <gtest/gtest.h>

namespace sayl {
namespace {

const SpellingMap colorMap{{"color", "colour"}};

struct VariantCase {
  const char* text;
  const char* expected;
};

class ApplySpellingVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ApplySpellingVariantTest, KeepsTheWordsCapitalisation) {
  EXPECT_EQ(applySpellingVariant(GetParam().text, colorMap), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySpellingVariantTest,
    ::testing::Values(VariantCase{"color", "colour"}, VariantCase{"Color", "Colour"},
                      VariantCase{"COLOR", "COLOUR"}, VariantCase{"cOLOR", "colour"},
                      VariantCase{"color-blind", "colour-blind"},
                      VariantCase{"color's", "colour's"}, VariantCase{"colors", "colors"},
                      VariantCase{"a color, b COLOR.", "a colour, b COLOUR."},
                      VariantCase{"цвет color 色", "цвет colour 色"}));

TEST(SpellingVariantTest, AnEmptyMapChangesNothing) {
  EXPECT_EQ(applySpellingVariant("color", SpellingMap{}), "color");
  EXPECT_EQ(exampleText(SpellingVariant::british, {}, {}),
            "Spelling example: \u201CI realised my favourite colour was grey.\u201D");
  EXPECT_EQ(exampleText(SpellingVariant::american, {}, {}),
            "Spelling example: \u201CI realised my favourite colour was grey.\u201D");
}

TEST(SpellingVariantTest, ScriptsWithoutMappedWordsAreLeftAlone) {
  const SpellingMap greek{{"λόγος", "λογος"}};
  EXPECT_EQ(applySpellingVariant("Ο ΛΌΓΟΣ και λόγος", greek), "Ο ΛΟΓΟΣ και λογος");
}

TEST(SpellingVariantTest, CaptionsShowTheExampleInEachVariant) {
  EXPECT_EQ(exampleText(SpellingVariant::automatic),
            "Spelling is left exactly as the model transcribes it.");
  EXPECT_EQ(exampleText(SpellingVariant::british),
            "Spelling example: \u201CI realised my favourite colour was grey.\u201D");
  EXPECT_EQ(exampleText(SpellingVariant::american),
            "Spelling example: \u201CI realized my favorite color was gray.\u201D");
  EXPECT_EQ(exampleText(SpellingVariant::british, {{"zebra", "zeebra"}}, {}),
            "Spelling example: \u201CI realised my favourite colour was grey.\u201D");
}

TEST(SpellingVariantTest, RawValues) {
  EXPECT_EQ(rawValue(SpellingVariant::british), "british");
  EXPECT_EQ(spellingVariantFromRawValue("american"), SpellingVariant::american);
  EXPECT_EQ(spellingVariantFromRawValue("British"), std::nullopt);
}

TEST(SpellingMapTest, TheCompiledInMapLoads) {
  const SpellingMap& americanToBritish = SpellingLocalizationService::americanToBritish();
  EXPECT_GT(americanToBritish.size(), 1000u);
  EXPECT_EQ(americanToBritish.at("color"), "colour");
  EXPECT_EQ(SpellingLocalizationService::britishToAmerican().at("realised"), "realized");
}

struct LoadCase {
  const char* name;
  const char* json;
  SpellingMap expected;
};

class LoadSpellingMapTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSpellingMapTest, Loads) {
  EXPECT_EQ(SpellingLocalizationService::loadSpellingMap(GetParam().json), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSpellingMapTest,
    ::testing::Values(
        LoadCase{"LowerCasesBothSides", R"({"Color": "COLOUR"})", {{"color", "colour"}}},
        LoadCase{
            "FirstOfTwoEqualNamesWins", R"({"Gray": "grey", "gray": "greye"})", {{"gray", "grey"}}},
        LoadCase{"Missing", "", {}}, LoadCase{"NotJson", "{", {}},
        LoadCase{"NotAnObject", R"(["color"])", {}},
        LoadCase{"ANonStringValue", R"({"color": 1})", {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Two American spellings of one British word: the inverse keeps the alphabetically first,
// whatever order the pairs were read in.
TEST(SpellingMapTest, TheInverseIsTheSameForAnyOrderOfThePairs) {
  const SpellingMap inverse =
      SpellingLocalizationService::invertedSpellingMap(SpellingLocalizationService::loadSpellingMap(
          R"({"judgment": "judgement", "ajudgment": "judgement"})"));
  EXPECT_EQ(inverse, (SpellingMap{{"judgement", "ajudgment"}}));
  EXPECT_EQ(
      SpellingLocalizationService::invertedSpellingMap(SpellingLocalizationService::loadSpellingMap(
          R"({"ajudgment": "judgement", "judgment": "judgement"})")),
      inverse);
}

}  // namespace
}  // namespace sayl
