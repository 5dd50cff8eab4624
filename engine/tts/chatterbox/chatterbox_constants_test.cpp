#include "engine/tts/chatterbox/chatterbox_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/models/engine_variants.h"
#include "engine/tts/chatterbox/chatterbox_error.h"

namespace corvane {
namespace chatterbox_constants_test {
namespace {

struct DescriptionCase {
  ChatterboxError error;
  ChatterboxErrorKind kind;
  std::string text;
};

TEST(ChatterboxErrorTest, DescribesEachCase) {
  const std::vector<DescriptionCase> cases = {
      {ChatterboxError::downloadFailed("x"), ChatterboxErrorKind::downloadFailed,
       "Chatterbox download failed: x"},
      {ChatterboxError::modelNotFound("m"), ChatterboxErrorKind::modelNotFound,
       "Chatterbox model not found: m"},
      {ChatterboxError::malformedAsset("t"), ChatterboxErrorKind::malformedAsset,
       "Chatterbox asset is malformed: t"},
      {ChatterboxError::processingFailed("p"), ChatterboxErrorKind::processingFailed,
       "Chatterbox synthesis failed: p"},
      {ChatterboxError::textTooLong(300, 220), ChatterboxErrorKind::textTooLong,
       "Text tokenizes to 300 BPE tokens but the usable budget is 220 (the prefill window minus "
       "the voice's conditioning); split the text"},
      {ChatterboxError::generationTooLong(480, 470), ChatterboxErrorKind::generationTooLong,
       "Generated 480 speech tokens but the usable budget is 470 \u2248 18.8 s of audio (the flow "
       "bucket minus the voice's prompt tokens); split the text or load "
       "ChatterboxNanoOutputCapacity.extended (Nano only)"},
      {ChatterboxError::generationTooLong(1, 0), ChatterboxErrorKind::generationTooLong,
       "Generated 1 speech tokens but the usable budget is 0 \u2248 0.0 s of audio (the flow "
       "bucket minus the voice's prompt tokens); split the text or load "
       "ChatterboxNanoOutputCapacity.extended (Nano only)"},
      {ChatterboxError::generationTooLong(5, -50), ChatterboxErrorKind::generationTooLong,
       "Generated 5 speech tokens but the usable budget is -50 \u2248 -2.0 s of audio (the flow "
       "bucket minus the voice's prompt tokens); split the text or load "
       "ChatterboxNanoOutputCapacity.extended (Nano only)"},
  };
  for (const DescriptionCase& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.what(), c.text);
  }
}

TEST(ChatterboxErrorTest, UnsupportedLanguageListsTheEighteenCodesSorted) {
  const std::string text = ChatterboxError::unsupportedLanguage("ja").what();
  EXPECT_EQ(text.rfind("Chatterbox language 'ja' ", 0), 0u) << text;
  const std::string tail =
      "(needs language-specific text preprocessing). Supported: ar, da, de, el, en, es, fi, fr, "
      "hi, it, ms, nl, no, pl, pt, sv, sw, tr";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(ChatterboxConstants::unsupportedLanguages().count("ja"), 1u);
  EXPECT_EQ(ChatterboxConstants::supportedLanguages().count("ja"), 0u);
}

TEST(ChatterboxNanoOutputCapacityTest, SizesBudgetsAndRawValues) {
  using namespace ChatterboxNanoOutputCapacities;
  constexpr auto standard = ChatterboxNanoOutputCapacity::standard;
  constexpr auto extended = ChatterboxNanoOutputCapacity::extended;
  ASSERT_EQ(allCases().size(), 2u);
  EXPECT_EQ(allCases()[0], standard);
  EXPECT_EQ(flowTokenCount(standard), 500);
  EXPECT_EQ(melFrameCount(standard), 1000);
  EXPECT_EQ(flowTokenCount(extended), 1000);
  EXPECT_EQ(melFrameCount(extended), 2000);
  struct BudgetCase {
    ChatterboxNanoOutputCapacity capacity;
    std::int64_t promptTokens;
    std::int64_t budget;
  };
  for (const BudgetCase& c :
       {BudgetCase{standard, 600, 0}, BudgetCase{extended, 600, 397}, BudgetCase{standard, 0, 497},
        BudgetCase{standard, 497, 0}, BudgetCase{standard, 496, 1}}) {
    EXPECT_EQ(maxGeneratedTokens(c.capacity, c.promptTokens), c.budget) << c.promptTokens;
  }
  EXPECT_EQ(fromRawValue("extended"), extended);
  EXPECT_EQ(fromRawValue(rawValue(standard)), standard);
  EXPECT_EQ(fromRawValue("Standard"), std::nullopt);
}

}  // namespace
}  // namespace chatterbox_constants_test
}  // namespace corvane
