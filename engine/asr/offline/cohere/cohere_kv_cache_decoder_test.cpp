#include "engine/asr/offline/cohere/cohere_kv_cache_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/testing/scripted_cohere_decoder.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace cohere_kv_cache_decoder_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testing::CohereDecoderStep;
using testing::cohereOneHot;
using testing::ScriptedCohereDecoder;

constexpr auto english = CohereAsrConfig::Language::english;
const std::vector<int> englishPrompt{13764, 7, 4, 16, 62, 62, 5, 9, 11, 13};

std::shared_ptr<MLMultiArray> encoderFrames(std::int64_t frames = 438) {
  return MLMultiArray::create({1, frames, 4}, MLMultiArrayDataType::float32);
}

struct Decoded {
  std::vector<int> ids;
  std::vector<CohereDecoderStep> steps;
};

Decoded decodeWith(ScriptedCohereDecoder::Logits logits, int maxNewTokens = 108,
                   float penalty = 1.0f, int ngram = 0, bool fixedMask = true,
                   int validFrames = 438) {
  const ScriptedCohereDecoder scripted("/models/cohere_decoder.mlmodelc", std::move(logits));
  const auto decoder = scripted.load();
  Decoded decoded;
  decoded.ids = cohereDecode(encoderFrames(), validFrames, english, maxNewTokens, ngram, *decoder,
                             penalty, fixedMask);
  decoded.steps = scripted.steps();
  return decoded;
}

TEST(CohereKvCacheDecoderTest, ForcesThePromptAndCarriesTheCachesFromStepToStep) {
  // Ends at once during the prompt (ignored), then emits 20, 21 and ends.
  const auto decoded = decodeWith([](const CohereDecoderStep& step) {
    if (step.position < 9) return cohereOneHot(3);
    return cohereOneHot(step.position == 9 ? 20 : step.position == 10 ? 21 : 3);
  });
  EXPECT_EQ(decoded.ids, (std::vector<int>{20, 21}));
  ASSERT_EQ(decoded.steps.size(), 12u);
  for (std::size_t i = 0; i < decoded.steps.size(); ++i) {
    EXPECT_EQ(decoded.steps[i].position, static_cast<int>(i));
    EXPECT_EQ(decoded.steps[i].carriedSteps, static_cast<double>(i));
    const int fed = i < 10 ? englishPrompt[i] : (i == 10 ? 20 : 21);
    EXPECT_EQ(decoded.steps[i].inputId, fed) << "step " << i;
  }
}

TEST(CohereKvCacheDecoderTest, AnEndAfterThePromptGivesNothingAfterTenPredictions) {
  const auto decoded = decodeWith([](const CohereDecoderStep&) { return cohereOneHot(3); });
  EXPECT_TRUE(decoded.ids.empty());
  EXPECT_EQ(decoded.steps.size(), 10u);
}

TEST(CohereKvCacheDecoderTest, StopsAfterMaxNewTokensAndNeverPassesNinetyNine) {
  const auto counting = [](const CohereDecoderStep& step) {
    return cohereOneHot(20 + step.position % 40);
  };
  struct Case {
    int maxNewTokens;
    std::size_t ids;
  };
  for (const Case c : {Case{1, 1}, Case{5, 5}, Case{0, 0}, Case{-4, 0}, Case{98, 98}, Case{99, 99},
                       Case{108, 99}, Case{500, 99}}) {
    const auto decoded = decodeWith(counting, c.maxNewTokens);
    EXPECT_EQ(decoded.ids.size(), c.ids) << "maxNewTokens " << c.maxNewTokens;
    EXPECT_LE(decoded.steps.size(), 108u);
  }
}

TEST(CohereKvCacheDecoderTest, RepetitionPenaltyScalesSeenIdsTowardsZero) {
  // 20 is fed at position 10, so position 11 weighs a seen 20 against an unseen 30.
  struct Case {
    float penalty;
    float seen;
    float unseen;
    int expected;
  };
  for (const Case c :
       {Case{1.0f, 2.2f, 2.1f, 20}, Case{1.1f, 2.2f, 2.1f, 30}, Case{1.0f, -1.1f, -1.2f, 20},
        Case{1.1f, -1.1f, -1.2f, 30}, Case{1.1f, -1.1f, -1.22f, 20}}) {
    const auto decoded = decodeWith(
        [c](const CohereDecoderStep& step) {
          if (step.position == 9) return cohereOneHot(20);
          if (step.position == 10) return cohereOneHot(25);
          if (step.position != 11) return cohereOneHot(3);
          std::vector<float> logits(64, -50.0f);
          logits[20] = c.seen;
          logits[30] = c.unseen;
          return logits;
        },
        108, c.penalty);
    ASSERT_EQ(decoded.ids.size(), 3u);
    EXPECT_EQ(decoded.ids[2], c.expected) << c.penalty << " " << c.seen << " " << c.unseen;
  }
}

TEST(CohereKvCacheDecoderTest, NoRepeatNgramBanKeepsATrigramFromComingBack) {
  // The ban sees the ids fed before the step: at the seventh id the ids so far end in 20 21,
  // which came before followed by 22, so 22 gives way to the next best, 23.
  const std::vector<int> wanted{20, 21, 22, 20, 21, 30, 22};
  const auto script = [&](const CohereDecoderStep& step) {
    const int index = step.position - 9;
    if (index < 0 || index >= static_cast<int>(wanted.size())) return cohereOneHot(3);
    auto logits = cohereOneHot(wanted[static_cast<std::size_t>(index)]);
    logits[23] = 5.0f;
    return logits;
  };
  EXPECT_EQ(decodeWith(script, 108, 1.0f, 3).ids, (std::vector<int>{20, 21, 22, 20, 21, 30, 23}));
  EXPECT_EQ(decodeWith(script, 108, 1.0f, 0).ids, wanted);
}

TEST(CohereKvCacheDecoderTest, MasksFollowTheDecoderVariantAndTheValidFrames) {
  const auto ends = [](const CohereDecoderStep& step) {
    return cohereOneHot(step.position < 12 ? 20 + step.position : 3);
  };
  const auto fixed = decodeWith(ends, 108, 1.0f, 0, true, 100);
  const CohereDecoderStep& v2 = fixed.steps[5];
  ASSERT_EQ(v2.attentionMaskShape, (std::vector<std::int64_t>{1, 1, 1, 108}));
  for (std::size_t i = 0; i < 108; ++i) EXPECT_EQ(v2.attentionMask[i], i <= 5 ? 0.0 : -10000.0);
  ASSERT_EQ(v2.crossAttentionMask.size(), 438u);
  for (std::size_t i = 0; i < 438; ++i) {
    EXPECT_EQ(v2.crossAttentionMask[i], i < 100 ? 0.0 : -10000.0) << i;
  }

  const auto growing = decodeWith(ends, 108, 1.0f, 0, false, -3);
  const CohereDecoderStep& v1 = growing.steps[5];
  EXPECT_EQ(v1.attentionMaskShape, (std::vector<std::int64_t>{1, 1, 1, 6}));
  EXPECT_EQ(v1.attentionMask, std::vector<double>(6, 0.0));
  EXPECT_EQ(v1.crossAttentionMask, std::vector<double>(438, -10000.0));
}

TEST(CohereKvCacheDecoderTest, ReadsLogitsAndCachesOfTheDeclaredTypes) {
  struct Case {
    std::optional<MLMultiArrayDataType> cacheType;
    MLMultiArrayDataType logitsType;
  };
  for (const Case c : {Case{MLMultiArrayDataType::float32, MLMultiArrayDataType::float16},
                       Case{std::nullopt, MLMultiArrayDataType::float64},
                       Case{MLMultiArrayDataType::float16, MLMultiArrayDataType::int32}}) {
    const ScriptedCohereDecoder scripted(
        "/models/typed_decoder.mlmodelc",
        [](const CohereDecoderStep& step) {
          return cohereOneHot(step.position == 9 ? 40 : 3, 64, step.position == 9 ? 7.0f : 3.0f);
        },
        c.cacheType, c.logitsType);
    const auto ids =
        cohereDecode(encoderFrames(), 438, english, 108, 3, *scripted.load(), 1.1f, true);
    EXPECT_EQ(ids, std::vector<int>{40});
    EXPECT_EQ(scripted.steps().back().carriedSteps, 10.0);
  }
}

TEST(CohereKvCacheDecoderTest, MissingOutputsFailWithTheirMessages) {
  struct Case {
    std::string missing;
    std::string description;
  };
  for (const Case& c :
       {Case{"logits", "Decoding failed: Decoder output missing 'logits'"},
        Case{"v_cache_3_out", "Decoding failed: Missing updated cache for layer 3"}}) {
    const ScriptedCohereDecoder scripted("/models/broken_decoder.mlmodelc",
                                         [](const CohereDecoderStep&) { return cohereOneHot(20); },
                                         MLMultiArrayDataType::float16,
                                         MLMultiArrayDataType::float32, {c.missing});
    try {
      cohereDecode(encoderFrames(), 438, english, 108, 3, *scripted.load(), 1.1f, true);
      ADD_FAILURE() << "decoded without " << c.missing;
    } catch (const CohereAsrError& error) {
      EXPECT_EQ(error.kind(), CohereAsrErrorKind::decodingFailed);
      EXPECT_EQ(std::string(error.what()), c.description);
    }
  }
}

}  // namespace cohere_kv_cache_decoder_test
}  // namespace corvane
