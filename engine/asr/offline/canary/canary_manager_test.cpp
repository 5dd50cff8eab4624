#include "engine/asr/offline/canary/canary_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/asr/offline/canary/canary_config.h"
#include "engine/asr/offline/canary/testing/canary_test_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace canary_manager_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::vector<std::int32_t> canaryPrompt() {
  return {CanaryConfig::defaultPrompt.begin(), CanaryConfig::defaultPrompt.end()};
}

std::vector<float> canaryTone(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  return samples;
}

class CanaryManagerTest : public ::testing::Test {
 protected:
  CanaryManager manager{
      CanaryModels::load(testing::canaryTestModelsFolder(), CanaryPrecision::fp16), canaryPrompt()};
};

TEST_F(CanaryManagerTest, SoundBecomesTextWithoutItsSpecialTokensAndSilenceNothing) {
  EXPECT_EQ(manager.transcribeSamples(canaryTone(48000)), "hello world");
  EXPECT_EQ(manager.transcribeWindow(canaryTone(48000)), (std::vector<std::int64_t>{20, 21, 22}));
  EXPECT_EQ(manager.transcribeSamples(std::vector<float>(48000, 0.0f)), "");
}

TEST_F(CanaryManagerTest, LongAudioIsCutIntoWindowsTwelveSecondsApart) {
  struct Case {
    std::size_t samples;
    int windows;
  };
  for (const Case c : {Case{240000, 1}, Case{240001, 2}, Case{432000, 2}, Case{432001, 3}}) {
    std::string expected = "hello world";
    for (int i = 1; i < c.windows; ++i) expected += " hello world";
    EXPECT_EQ(manager.transcribeSamples(canaryTone(c.samples)), expected) << c.samples;
  }
}

TEST_F(CanaryManagerTest, APromptAsLongAsTheSequenceDecodesNothing) {
  CanaryManager full(CanaryModels::load(testing::canaryTestModelsFolder(), CanaryPrecision::fp16),
                     std::vector<std::int32_t>(128, 7));
  EXPECT_EQ(full.transcribeSamples(canaryTone(48000)), "");
}

TEST(CanaryEmbeddingsTest, TransposesChannelsAndMasksAtLeastOneFrame) {
  const auto encoder = MLMultiArray::create({1, 1024, 188}, MLMultiArrayDataType::float16);
  encoder->setValue(std::vector<std::int64_t>{0, 5, 7}, 2.5);
  struct Case {
    int length;
    int ones;
  };
  for (const Case c : {Case{188, 188}, Case{40, 40}, Case{0, 1}, Case{-3, 1}, Case{500, 188}}) {
    const auto [embeddings, mask] = CanaryManager::makeEncoderEmbeddings(*encoder, c.length);
    EXPECT_EQ(embeddings->value(std::vector<std::int64_t>{0, 7, 5}), 2.5);
    int ones = 0;
    for (std::int64_t j = 0; j < 188; ++j) ones += mask->value(j) == 1.0 ? 1 : 0;
    EXPECT_EQ(ones, c.ones) << c.length;
    EXPECT_EQ(mask->value(0), 1.0);
  }
}

TEST(CanaryEmbeddingsTest, AnEncoderOutputSmallerThanTheModelsIsRefused) {
  for (const std::vector<std::int64_t>& shape :
       {std::vector<std::int64_t>{1, 512, 188}, std::vector<std::int64_t>{1, 1024, 100},
        std::vector<std::int64_t>{1024, 188}}) {
    const auto encoder = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
    EXPECT_THROW(CanaryManager::makeEncoderEmbeddings(*encoder, 188), ASRError);
  }
}

TEST(CanaryLogitsTest, TheFirstLargestWinsAndNaNNever) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> values;
    std::int64_t index;
  };
  for (const Case& c :
       {Case{{1, 3, 3, 2}, 1}, Case{{nan, -1, nan}, 1}, Case{{nan}, 0}, Case{{-5, -4, -9}, 1}}) {
    for (const auto type : {MLMultiArrayDataType::float32, MLMultiArrayDataType::float16,
                            MLMultiArrayDataType::float64}) {
      const auto logits =
          MLMultiArray::create({1, static_cast<std::int64_t>(c.values.size())}, type);
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        logits->setValue(static_cast<std::int64_t>(i), c.values[i]);
      }
      EXPECT_EQ(CanaryManager::largestLogitIndex(*logits).first, c.index);
    }
  }
}

TEST_F(CanaryManagerTest, CleanTextDropsSpecialTokensAndKeepsTheSpacesAroundThem) {
  // Pieces of the tiny vocabulary: 20 "▁hello", 21 "▁world", 22 "<|en|>", 3 "<|endoftext|>".
  EXPECT_EQ(manager.cleanText(std::vector<std::int64_t>{22, 20, 22, 21, 3}), "hello world");
  EXPECT_EQ(manager.cleanText(std::vector<std::int64_t>{20, 99, 21}), "hello world");
  EXPECT_EQ(manager.cleanText(std::vector<std::int64_t>{}), "");
}

}  // namespace canary_manager_test
}  // namespace corvane
