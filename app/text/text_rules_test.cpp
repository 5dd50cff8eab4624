#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/snippet.h"
#include "app/text/text_cleanup_rule.h"
#include "app/text/word_remapping.h"

namespace sayl {
namespace {

Snippet snippet(std::string trigger, std::string expansion, bool isEnabled = true) {
  return Snippet{platform::Uuid::random(), isEnabled, std::move(trigger), std::move(expansion)};
}

WordRemapping remapping(std::string match, std::string replacement, bool isEnabled = true) {
  return WordRemapping{platform::Uuid::random(), isEnabled, std::move(match),
                       std::move(replacement)};
}

struct SnippetCase {
  const char* name;
  std::vector<Snippet> snippets;
  const char* text;
  const char* expected;
};

class ExpandSnippetsTest : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(ExpandSnippetsTest, Expands) {
  const SnippetCase& c = GetParam();
  EXPECT_EQ(expandSnippets(c.text, c.snippets), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandSnippetsTest,
    ::testing::Values(
        SnippetCase{"SwallowsThePeriodAfterTheTrigger",
                    {snippet("brb", "be right back.")},
                    "ok brb.",
                    "ok be right back."},
        SnippetCase{"SwallowsACommaAndIgnoresCase",
                    {snippet("brb", "be right back.")},
                    "BRB, see you",
                    "be right back. see you"},
        SnippetCase{"KeepsThePeriodWhenTheExpansionEndsInALetter",
                    {snippet("brb", "be right back")},
                    "ok brb.",
                    "ok be right back."},
        SnippetCase{
            "ALineBreakAtTheEndSwallowsToo", {snippet("sig", "Regards\n")}, "sig!", "Regards\n"},
        SnippetCase{"NeverInsideALongerWord", {snippet("brb", "X")}, "brbx x_brb", "brbx x_brb"},
        SnippetCase{"AHyphenIsNotAWordCharacter", {snippet("brb", "X")}, "x-brb", "x-X"},
        SnippetCase{"AnyWhiteSpaceBetweenTriggerWords",
                    {snippet("see you  later", "cya")},
                    "see you later and see you\nlater",
                    "cya and cya"},
        SnippetCase{"AnEmptyTriggerIsIgnored", {snippet(" \n ", "X")}, "a b", "a b"},
        SnippetCase{"TriggerCharactersAreLiteral",
                    {snippet("a.b", "1"), snippet("x+y", "2")},
                    "a.b axb x+y xxy",
                    "1 axb 2 xxy"},
        SnippetCase{"ADisabledSnippetIsNeverApplied", {snippet("brb", "X", false)}, "brb", "brb"},
        SnippetCase{"ALaterSnippetSeesTheEarlierOutput",
                    {snippet("addr", "home sig"), snippet("sig", "Ann")},
                    "addr",
                    "home Ann"},
        SnippetCase{"TheExpansionIsInsertedAsTyped", {snippet("cost", "$1 \\n")}, "cost", "$1 \\n"},
        SnippetCase{"EveryOccurrence", {snippet("tm", "™")}, "tm and TM", "™ and ™"}),
    [](const ::testing::TestParamInfo<SnippetCase>& info) { return std::string(info.param.name); });

struct RemappingCase {
  const char* name;
  std::vector<WordRemapping> remappings;
  const char* text;
  const char* expected;
};

class ApplyWordRemappingsTest : public ::testing::TestWithParam<RemappingCase> {};

TEST_P(ApplyWordRemappingsTest, Remaps) {
  const RemappingCase& c = GetParam();
  EXPECT_EQ(applyWordRemappings(c.text, c.remappings), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyWordRemappingsTest,
    ::testing::Values(
        RemappingCase{"ALineBreakEscape", {remapping("lb", "line\\nbreak")}, "lb", "line\nbreak"},
        RemappingCase{"TabAndReturnEscapes", {remapping("x", "a\\tb\\rc")}, "x", "a\tb\rc"},
        RemappingCase{
            "AnEscapedBackslashStaysABackslash", {remapping("x", "a\\\\nb")}, "x", "a\\nb"},
        RemappingCase{"OtherBackslashesStayAsTyped", {remapping("x", "a\\qb\\")}, "x", "a\\qb\\"},
        RemappingCase{"ADollarTemplateIsLiteral", {remapping("x", "$1")}, "x", "$1"},
        RemappingCase{"EveryCaseGetsTheReplacementAsTyped",
                      {remapping("gpt", "GPT-4o")},
                      "GPT and gpt",
                      "GPT-4o and GPT-4o"},
        RemappingCase{
            "WholeWordsOnly", {remapping("cat", "dog")}, "cat concat cats", "dog concat cats"},
        RemappingCase{"AnInnerSpaceMatchesOneSpace",
                      {remapping("new york", "NYC")},
                      "new york new  york",
                      "NYC new  york"},
        RemappingCase{
            "AnEmptyMatchDoesNothing", {remapping("", "X"), remapping(" \n", "Y")}, "a b", "a b"},
        RemappingCase{"ADisabledRemappingIsNeverApplied", {remapping("a", "b", false)}, "a", "a"},
        RemappingCase{"MetacharactersAreLiteral",
                      {remapping("c++", "C plus plus")},
                      "I like c++ and c",
                      "I like C plus plus and c"},
        RemappingCase{"ALaterRemappingSeesTheEarlierOutput",
                      {remapping("a", "b"), remapping("b", "c")},
                      "a",
                      "c"}),
    [](const ::testing::TestParamInfo<RemappingCase>& info) {
      return std::string(info.param.name);
    });

TEST(DefaultCleanupRulesTest, ElevenBuiltInRulesWithTheirInitialStates) {
  const std::vector<TextCleanupRule>& rules = defaultCleanupRules();
  ASSERT_EQ(rules.size(), 11u);
  EXPECT_EQ(rules[0].id.uuidString(), "04DB3A92-6CEA-44AC-9D00-C6043F0124D5");
  EXPECT_EQ(rules[0].label, "uh");
  EXPECT_EQ(rules[8].label, std::nullopt);
  for (std::size_t index = 0; index < rules.size(); ++index) {
    EXPECT_TRUE(rules[index].isDefault);
    EXPECT_EQ(rules[index].isEnabled, index < 8) << index;
    EXPECT_EQ(cleanupPatternProblem(rules[index].pattern), std::nullopt) << rules[index].pattern;
  }
}

TEST(DefaultCleanupRulesTest, APatternThatDoesNotCompileHasAReason) {
  const std::optional<std::string> problem = cleanupPatternProblem("(um");
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("Invalid regular expression"), std::string::npos);
}

}  // namespace
}  // namespace sayl
