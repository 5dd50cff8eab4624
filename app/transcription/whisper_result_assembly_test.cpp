#include "app/transcription/whisper_result_assembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"

namespace sayl {
namespace {

WhisperSegment good(const std::string& text, float start = 0, float end = 1) {
  return {text, start, end, -0.2f, 1.2f};
}

struct FilterCase {
  const char* name;
  float avgLogprob;
  float compressionRatio;
  bool passes;
};

class WhisperFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WhisperFilterTest, DropsOnlyUnlikelyAndRepetitiveSegments) {
  const WhisperSegment segment{"x", 0, 1, GetParam().avgLogprob, GetParam().compressionRatio};
  EXPECT_EQ(passesWhisperQualityFilter(segment), GetParam().passes);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Segments, WhisperFilterTest,
                         ::testing::Values(FilterCase{"BothBad", -2.0f, 3.1f, false},
                                           FilterCase{"LikelyEnough", -2.0f, 2.0f, true},
                                           FilterCase{"NotRepetitive", -1.0f, 3.1f, true},
                                           FilterCase{"AtTheBounds", -1.5f, 2.4f, true},
                                           FilterCase{"NaNLogprob", nan, 3.1f, false},
                                           FilterCase{"NaNRatio", -2.0f, nan, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class WhisperAssemblyTest : public ::testing::Test {
 protected:
  TranscriptionLanguageHint hint{[] { return std::string("it"); }};
};

TEST_F(WhisperAssemblyTest, ADroppedSegmentLeavesNoTraceInTextOrSegments) {
  const std::vector<WhisperTranscription> results{
      {" One. Two. Three.",
       {good(" One. ", 0, 1), WhisperSegment{" Two.", 1, 2, -2.0f, 3.1f}, good("\tThree.", 2, 3)},
       "en"}};
  const auto result = assembleWhisperResult(results, hint);

  EXPECT_EQ(result.text, "One. Three.");
  EXPECT_EQ(result.segments,
            (std::vector<TranscriptionSegment>{{" One. ", 0, 1}, {"\tThree.", 2, 3}}));
}

TEST_F(WhisperAssemblyTest, AResultWhoseSegmentsAllPassKeepsItsOwnText) {
  const auto result =
      assembleWhisperResult({{"  Exactly this  ", {good(" Exactly"), good(" this")}, "en"}}, hint);
  EXPECT_EQ(result.text, "  Exactly this  ");
}

TEST_F(WhisperAssemblyTest, EmptyResultTextsAddNoSpaces) {
  const auto result =
      assembleWhisperResult({{"", {}, "en"}, {"Second", {good("Second")}, "en"}}, hint);
  EXPECT_EQ(result.text, "Second");
}

TEST_F(WhisperAssemblyTest, SpecialTokensAreRemovedAndTheTextTrimmed) {
  const auto result = assembleWhisperResult({{" caf<unk> ouvert <|en|> ", {}, "fr"}}, hint);
  EXPECT_EQ(result.text.find('<'), std::string::npos);
  EXPECT_EQ(result.text.front() == ' ' || result.text.back() == ' ', false);
}

TEST_F(WhisperAssemblyTest, TheFirstResultsLanguageIsRecorded) {
  hint.setModelIsMultilingual(true);
  const auto result = assembleWhisperResult({{"Salut", {}, "fr-CA"}, {"x", {}, "en"}}, hint);
  EXPECT_EQ(result.language, "fr");
  EXPECT_EQ(hint.language(), "fr");
  EXPECT_FALSE(hint.isEnglish());
}

TEST_F(WhisperAssemblyTest, WithoutResultsTheHintAnswers) {
  hint.setModelIsMultilingual(true);
  const auto result = assembleWhisperResult({}, hint);
  EXPECT_EQ(result.text, "");
  EXPECT_TRUE(result.segments.empty());
  EXPECT_EQ(result.language, "it");
  EXPECT_FALSE(hint.language().has_value());
}

}  // namespace
}  // namespace sayl
