#include "engine/diarization/segmentation_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/diarizer_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace segmentation_processor_test {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t chunk = 160000;

// A segmentation model whose frame f scores class (audio[f] mod 7) highest, so a test picks
// each frame's class through the samples; it also records the input it was given.
class ScriptedSegmentationModel {
 public:
  explicit ScriptedSegmentationModel(std::vector<std::int64_t> outputShape = {1, 8, 7},
                                     std::string outputName = "segments") {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("audio", {1, 1, chunk}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_.path() / "pyannote_segmentation.mlmodelc", description,
        [this, outputShape, outputName](const auto& input, auto*) {
          const MLMultiArray& audio = inputArray(input, "audio");
          seen_.assign(audio.data<float>(), audio.data<float>() + chunk);
          auto segments = MLMultiArray::create(outputShape, MLMultiArrayDataType::float32);
          if (outputShape.size() == 3 && outputShape[2] == 7) {
            for (std::int64_t f = 0; f < outputShape[1]; ++f) {
              const auto top = static_cast<std::int64_t>(seen_[static_cast<std::size_t>(f)]) % 7;
              const std::int64_t index[] = {0, f, top};
              segments->setValue(index, 5.0);
            }
          }
          return ScriptedOutputs{{outputName, segments}};
        });
    model_ = platform::ml::MLModel::load(folder_.path() / "pyannote_segmentation.mlmodelc");
  }

  const platform::ml::MLModel& model() const { return *model_; }
  const std::vector<float>& seen() const { return seen_; }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> scripted_;
  std::shared_ptr<const platform::ml::MLModel> model_;
  std::vector<float> seen_;
};

TEST(SegmentationProcessorTest, EachFramesLargestClassNamesItsActiveSpeakers) {
  const ScriptedSegmentationModel model;
  std::vector<float> samples(48000, 0.0f);
  for (int f = 0; f < 7; ++f) samples[static_cast<std::size_t>(f)] = static_cast<float>(f);
  samples[47999] = 3.0f;
  const auto activity = SegmentationProcessor().getSegments(samples, model.model(), chunk);
  ASSERT_EQ(activity.size(), 1u);
  ASSERT_EQ(activity[0].size(), 8u);
  const std::vector<std::vector<float>> expected{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}};
  EXPECT_EQ(activity[0], expected);
  // The slice is zero-padded to the chunk.
  EXPECT_EQ(model.seen()[47999], 3.0f);
  EXPECT_EQ(model.seen()[48000], 0.0f);
  EXPECT_EQ(model.seen()[chunk - 1], 0.0f);

  std::vector<float> longer(chunk + 100, 1.0f);
  SegmentationProcessor().getSegments(longer, model.model(), chunk);
  EXPECT_EQ(model.seen()[chunk - 1], 1.0f);
}

TEST(SegmentationProcessorTest, EqualScoresGoToTheLowerClass) {
  const std::vector<SegmentationProcessor::FrameScores> scores{
      {{0, 2, 2, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 3, 3}}};
  const auto activity = SegmentationProcessor::powersetToSpeakers(scores);
  EXPECT_EQ(activity[0], (std::vector<std::vector<float>>{{1, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
}

TEST(SegmentationProcessorTest, RefusesOutputsItCannotRead) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> shape;
    std::string output;
  };
  const std::vector<Case> cases{
      {"no segments output", {1, 8, 7}, "other"},
      {"six classes", {1, 8, 6}, "segments"},
      {"eight classes", {1, 8, 8}, "segments"},
      {"two dimensions", {8, 7}, "segments"},
  };
  for (const Case& c : cases) {
    const ScriptedSegmentationModel model(c.shape, c.output);
    EXPECT_THROW(SegmentationProcessor().getSegments(std::vector<float>(100), model.model(), chunk),
                 DiarizerError)
        << c.name;
  }
}

}  // namespace segmentation_processor_test
}  // namespace corvane
