#include "engine/tts/frontend/ssml_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/ssml_tag_parser.h"

namespace corvane {
namespace {

struct SsmlTextCase {
  std::string input;
  std::string expected;
};

TEST(SSMLProcessorTest, ReplacesSubAndSayAsAndLeavesOtherMarkupAsWritten) {
  const std::vector<SsmlTextCase> cases{
      {"Tom & Jerry > all", "Tom & Jerry > all"},
      {"<sub alias=\"World Wide Web\">WWW</sub> site", "World Wide Web site"},
      {"<SUB ALIAS='World Wide Web'>WWW</SUB> site", "World Wide Web site"},
      {"<sub>WWW</sub> site", "<sub>WWW</sub> site"},
      {"<sub title=\"x\">WWW</sub> site", "<sub title=\"x\">WWW</sub> site"},
      {"<sub alias=\"\">WWW</sub>!", "!"},
      {"<sub alias=\"it's\">x</sub>", "it"},
      {"<speak>I have <say-as interpret-as=\"cardinal\">42</say-as> cats</speak>",
       "<speak>I have forty-two cats</speak>"},
      {"<say-as interpret-as=\"ordinal\">1</say-as> and <say-as "
       "interpret-as=\"ordinal\">2</say-as>",
       "first and second"},
      {"On <say-as interpret-as=\"date\" format=\"dmy\">25.12.2024</say-as>.",
       "On twenty-fifth December twenty twenty-four."},
      {"<say-as interpret-as=\"currency\"> $5 </say-as>", " $5 "},
      {"<say-as format=\"mdy\">7/4</say-as>", "<say-as format=\"mdy\">7/4</say-as>"},
      {"<sub alias=\"outer\">a <sub alias=\"inner\">b</sub></sub>",
       "<sub alias=\"outer\">a inner</sub>"},
      {"<break time=\"1s\"/> &amp; <!-- note -->", "<break time=\"1s\"/> &amp; <!-- note -->"},
  };
  for (const SsmlTextCase& ssml : cases) {
    const SSMLProcessingResult result = SSMLProcessor::process(ssml.input);
    EXPECT_EQ(result.text, ssml.expected) << ssml.input;
    EXPECT_TRUE(result.phoneticOverrides.empty()) << ssml.input;
  }
}

TEST(SSMLProcessorTest, PhonemeKeepsItsContentAndGivesAnOverride) {
  const SSMLProcessingResult result = SSMLProcessor::process(
      "say <phoneme alphabet=\"x-sampa\" ph=\"t\xC9\x99\xCB\x88m\xC9\x91\xCB\x90to\xCA\x8A\"> "
      "tomato\t</phoneme> now");
  EXPECT_EQ(result.text, "say  tomato\t now");
  ASSERT_EQ(result.phoneticOverrides.size(), 1u);
  const TtsPhoneticOverride& override = result.phoneticOverrides.front();
  EXPECT_EQ(override.wordIndex, 1);
  EXPECT_EQ(override.raw, "t\xC9\x99\xCB\x88m\xC9\x91\xCB\x90to\xCA\x8A");
  EXPECT_EQ(override.tokens, std::vector<std::string>{override.raw});
  EXPECT_EQ(override.scalarTokens,
            (std::vector<std::string>{"t", "\xC9\x99", "\xCB\x88", "m", "\xC9\x91", "\xCB\x90", "t",
                                      "o", "\xCA\x8A"}));
  EXPECT_EQ(override.word, "tomato");
}

TEST(SSMLProcessorTest, PhonemeValuesWithSpacesGiveOneTokenPerPhoneme) {
  const SSMLProcessingResult result =
      SSMLProcessor::process("<phoneme ph=\" h  \xC9\x99 l o\xCA\x8A \">hello</phoneme>");
  ASSERT_EQ(result.phoneticOverrides.size(), 1u);
  const TtsPhoneticOverride& override = result.phoneticOverrides.front();
  EXPECT_EQ(override.wordIndex, 0);
  EXPECT_EQ(override.tokens, (std::vector<std::string>{"h", "\xC9\x99", "l", "o\xCA\x8A"}));
  EXPECT_EQ(override.scalarTokens, (std::vector<std::string>{" ", "h", " ", " ", "\xC9\x99", " ",
                                                             "l", " ", "o", "\xCA\x8A", " "}));
  EXPECT_EQ(SSMLProcessor::phonemeTokens(" \t"), std::vector<std::string>{""});
}

TEST(SSMLProcessorTest, WordIndexCountsWordsBeforeTheElement) {
  const struct {
    std::string prefix;
    std::int64_t expected;
  } cases[] = {
      {"", 0},
      {"one ", 1},
      {"one two ", 2},
      {"don't ", 1},
      {"don\xCA\xBCt ", 1},
      {"don\xE2\x80\x99t ", 2},  // U+2019 is no apostrophe here, so it ends a word
      {"word # ", 2},
      {"word * ", 2},
      {"glued", 0},
      {"one glued", 1},
      {"3 cats, ", 2},
      {"\xF0\x9F\x98\x80 ", 1},
      {"  ", 0},
  };
  for (const auto& wordCase : cases) {
    const SSMLProcessingResult result =
        SSMLProcessor::process(wordCase.prefix + "<phoneme ph=\"x\">w</phoneme> end");
    ASSERT_EQ(result.phoneticOverrides.size(), 1u) << wordCase.prefix;
    EXPECT_EQ(result.phoneticOverrides.front().wordIndex, wordCase.expected) << wordCase.prefix;
    EXPECT_EQ(SSMLProcessor::wordIndex(wordCase.prefix + "w", wordCase.prefix.size()),
              wordCase.expected)
        << wordCase.prefix;
  }
}

TEST(SSMLProcessorTest, WordIndexIsCountedInTheReturnedText) {
  const SSMLProcessingResult result = SSMLProcessor::process(
      "<sub alias=\"World Wide Web\">WWW</sub> <phoneme ph=\"a\">x</phoneme> "
      "<say-as interpret-as='cardinal'>21</say-as> <phoneme ph=\"b\">y</phoneme>");
  EXPECT_EQ(result.text, "World Wide Web x twenty-one y");
  ASSERT_EQ(result.phoneticOverrides.size(), 2u);
  EXPECT_EQ(result.phoneticOverrides[0].raw, "a");
  EXPECT_EQ(result.phoneticOverrides[0].wordIndex, 3);
  EXPECT_EQ(result.phoneticOverrides[1].raw, "b");
  EXPECT_EQ(result.phoneticOverrides[1].wordIndex, 6);  // the hyphen parts twenty and one
}

TEST(SSMLProcessorTest, OverridesOfOneWordKeepTheLaterElementFirst) {
  const SSMLProcessingResult result = SSMLProcessor::process(
      "go <phoneme ph=\"a\">x</phoneme><phoneme ph=\"b\">y</phoneme> <phoneme "
      "ph=\"c\">z</phoneme>");
  EXPECT_EQ(result.text, "go xy z");
  ASSERT_EQ(result.phoneticOverrides.size(), 3u);
  EXPECT_EQ(result.phoneticOverrides[0].raw, "b");
  EXPECT_EQ(result.phoneticOverrides[1].raw, "a");
  EXPECT_EQ(result.phoneticOverrides[2].raw, "c");
  EXPECT_EQ(result.phoneticOverrides[2].wordIndex, 2);
}

TEST(SSMLTagParserTest, ReadsAttributesAndSortsLatestFirst) {
  const std::string text =
      "<say-as INTERPRET-AS='date' format=\"MD\">7/4</say-as> "
      "<phoneme ph='p'>w</phoneme> <sub alias=\"a\">s</sub>";
  const std::vector<SSMLParsedTag> tags = SSMLTagParser::parse(text);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].type, SSMLParsedTag::TagType(SSMLParsedTag::Sub{"a", "s"}));
  EXPECT_EQ(tags[1].type, SSMLParsedTag::TagType(SSMLParsedTag::Phoneme{"ipa", "p", "w"}));
  EXPECT_EQ(tags[2].type,
            SSMLParsedTag::TagType(SSMLParsedTag::SayAs{"date", std::string("MD"), "7/4"}));
  EXPECT_EQ(tags[2].range.location, 0u);
  EXPECT_EQ(text.substr(tags[1].range.location, tags[1].range.length),
            "<phoneme ph='p'>w</phoneme>");
}

}  // namespace
}  // namespace corvane
