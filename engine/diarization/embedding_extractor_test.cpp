#include "engine/diarization/embedding_extractor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "engine/foundation/diarizer_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace embedding_extractor_test {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t maskFrames = 589;

// What the scripted model saw, written into its embedding: the mask's sum, the waveform at a few
// places of each row, and the mask at a few places.
struct Probe {
  static constexpr std::int64_t waveformAt[] = {0, 79999, 80000, 159999, 160000, 479999};
  static constexpr std::int64_t maskAt[] = {0, 294, 295, 588, 589};
};

class ScriptedEmbeddingModel {
 public:
  explicit ScriptedEmbeddingModel(std::int64_t outputValues = 256, int failOnCall = -1) {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("waveform", {3, EmbeddingExtractor::windowSamples},
                          MLMultiArrayDataType::float32),
        multiArrayFeature("mask", {3, maskFrames}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_.path() / "wespeaker_v2.mlmodelc", description,
        [this, outputValues, failOnCall](const auto& input, auto*) {
          if (++calls_ == failOnCall) throw std::runtime_error("the model failed");
          const MLMultiArray& waveform = inputArray(input, "waveform");
          const MLMultiArray& mask = inputArray(input, "mask");
          auto embedding = MLMultiArray::create({1, outputValues}, MLMultiArrayDataType::float32);
          if (outputValues < 256) return ScriptedOutputs{{"embedding", embedding}};
          double activity = 0;
          for (std::int64_t f = 0; f < maskFrames; ++f) {
            const std::int64_t index[] = {0, f};
            activity += mask.value(index);
          }
          embedding->setValue(0, activity);
          std::int64_t k = 1;
          for (const std::int64_t at : Probe::waveformAt) {
            const std::int64_t index[] = {at / EmbeddingExtractor::windowSamples,
                                          at % EmbeddingExtractor::windowSamples};
            embedding->setValue(k++, waveform.value(index));
          }
          for (const std::int64_t at : Probe::maskAt) {
            const std::int64_t index[] = {at / maskFrames, at % maskFrames};
            embedding->setValue(k++, mask.value(index));
          }
          return ScriptedOutputs{{"embedding", embedding}};
        });
    model_ = platform::ml::MLModel::load(folder_.path() / "wespeaker_v2.mlmodelc");
  }

  EmbeddingExtractor extractor() const { return EmbeddingExtractor(model_); }
  int calls() const { return calls_; }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> scripted_;
  std::shared_ptr<const platform::ml::MLModel> model_;
  std::atomic<int> calls_{0};
};

// Sample i is i + 1, so a repeated chunk shows where it starts again.
std::vector<float> countingSamples(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i + 1);
  return samples;
}

std::vector<float> countingMask() {
  std::vector<float> mask(maskFrames);
  for (std::int64_t f = 0; f < maskFrames; ++f) mask[f] = static_cast<float>(f + 1);
  return mask;
}

TEST(EmbeddingExtractorTest, ChunksFillTheWindowAndMasksCoverWhatTheSamplesCover) {
  struct Case {
    std::size_t samples;
    std::vector<float> waveform;  // at Probe::waveformAt
    std::vector<float> mask;      // at Probe::maskAt
  };
  const std::vector<Case> cases{
      // Half a window: the samples and their 295 mask frames repeat.
      {80000, {1, 80000, 1, 80000, 0, 0}, {1, 295, 1, 294, 0}},
      // A whole window: nothing repeats and every mask frame counts.
      {160000, {1, 80000, 80001, 160000, 0, 0}, {1, 295, 296, 589, 0}},
      // Three windows: the rest runs on into rows 1 and 2; the mask stays in row 0.
      {480000, {1, 80000, 80001, 160000, 160001, 480000}, {1, 295, 296, 589, 0}},
      // Nothing: an empty waveform and an empty mask.
      {0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ScriptedEmbeddingModel model;
    const auto embeddings =
        model.extractor().getEmbeddings(countingSamples(c.samples), {countingMask()}, 10.0f);
    ASSERT_EQ(embeddings.size(), 1u) << c.samples;
    const std::vector<float>& e = embeddings[0];
    ASSERT_EQ(e.size(), 256u);
    for (std::size_t k = 0; k < c.waveform.size(); ++k) {
      EXPECT_EQ(e[1 + k], c.waveform[k]) << c.samples << " waveform probe " << k;
    }
    for (std::size_t k = 0; k < c.mask.size(); ++k) {
      EXPECT_EQ(e[1 + c.waveform.size() + k], c.mask[k]) << c.samples << " mask probe " << k;
    }
  }
}

TEST(EmbeddingExtractorTest, QuietMasksGetZerosWithoutRunningTheModel) {
  const ScriptedEmbeddingModel model;
  EXPECT_TRUE(model.extractor().getEmbeddings(countingSamples(1000), {}, 10.0f).empty());
  EXPECT_EQ(model.calls(), 0);
  std::vector<float> atThreshold(maskFrames, 0.0f);
  atThreshold[0] = 10.0f;
  const auto embeddings = model.extractor().getEmbeddings(
      countingSamples(160000), {countingMask(), std::vector<float>(maskFrames, 0.0f), atThreshold},
      10.0f);
  ASSERT_EQ(embeddings.size(), 3u);
  EXPECT_EQ(model.calls(), 2);
  EXPECT_EQ(embeddings[1], std::vector<float>(256, 0.0f));
  EXPECT_EQ(embeddings[2][0], 10.0f);  // a sum equal to the threshold is embedded
}

TEST(EmbeddingExtractorTest, RefusesUnequalMasksAndPassesModelErrorsOn) {
  const ScriptedEmbeddingModel model;
  EXPECT_THROW(model.extractor().getEmbeddings(
                   countingSamples(1000), {countingMask(), std::vector<float>(600, 1.0f)}, 10.0f),
               DiarizerError);
  EXPECT_EQ(model.calls(), 0);
  const ScriptedEmbeddingModel failing(256, 2);
  EXPECT_THROW(failing.extractor().getEmbeddings(
                   countingSamples(1000), {countingMask(), countingMask(), countingMask()}, 10.0f),
               std::exception);
}

TEST(EmbeddingExtractorTest, AShortEmbeddingOutputCountsAsMissing) {
  const ScriptedEmbeddingModel shortOutput(100);
  const auto embeddings =
      shortOutput.extractor().getEmbeddings(countingSamples(1000), {countingMask()}, 10.0f);
  ASSERT_EQ(embeddings.size(), 1u);
  EXPECT_EQ(embeddings[0], std::vector<float>(256, 0.0f));
}

}  // namespace embedding_extractor_test
}  // namespace corvane
