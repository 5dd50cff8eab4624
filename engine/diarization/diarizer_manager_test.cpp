#include "engine/diarization/diarizer_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/diarization/diarization_der.h"
#include "engine/foundation/diarizer_error.h"
#include "platform/audio/testing/goertzel.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace diarizer_manager_test {

using platform::audio::testing::goertzelPower;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr double rate = 16000.0;
constexpr std::int64_t frames = 589;
constexpr std::int64_t window = 160000;
constexpr double low = 300.0;   // the first voice
constexpr double high = 700.0;  // the second voice

// Which voices a stretch of samples holds, by the energy of their tones.
std::pair<bool, bool> voicesIn(std::span<const float> samples) {
  return {goertzelPower(samples, low, rate) > 0.01, goertzelPower(samples, high, rate) > 0.01};
}

// Scripted stand-ins for the two networks: the segmentation model hears each voice by its tone
// in each frame; the embedding model points along one axis per voice dominant under the mask.
class ToneModels {
 public:
  ToneModels() {
    MLModelDescription segmentation;
    segmentation.inputDescriptions = {
        multiArrayFeature("audio", {1, 1, window}, MLMultiArrayDataType::float32)};
    segmentation.outputDescriptions = {
        multiArrayFeature("segments", {1, frames, 7}, MLMultiArrayDataType::float32)};
    segmentation_ = std::make_unique<ScriptedModel>(
        folder_.path() / "segmentation.mlmodelc", segmentation, [](const auto& input, auto*) {
          const MLMultiArray& audio = inputArray(input, "audio");
          const std::span<const float> samples(audio.data<float>(), window);
          auto scores = MLMultiArray::create({1, frames, 7}, MLMultiArrayDataType::float32);
          for (std::int64_t f = 0; f < frames; ++f) {
            const auto start = static_cast<std::size_t>(f * 270);
            const auto [first, second] =
                voicesIn(samples.subspan(start, std::min<std::size_t>(800, window - start)));
            const std::int64_t powerset = first && second ? 4 : first ? 1 : second ? 2 : 0;
            const std::int64_t index[] = {0, f, powerset};
            scores->setValue(index, 1.0);
          }
          return ScriptedOutputs{{"segments", scores}};
        });
    MLModelDescription embedding;
    embedding.inputDescriptions = {
        multiArrayFeature("waveform", {3, window}, MLMultiArrayDataType::float32),
        multiArrayFeature("mask", {3, frames}, MLMultiArrayDataType::float32)};
    embedding_ = std::make_unique<ScriptedModel>(
        folder_.path() / "embedding.mlmodelc", embedding, [](const auto& input, auto*) {
          const MLMultiArray& waveform = inputArray(input, "waveform");
          const MLMultiArray& mask = inputArray(input, "mask");
          double lowEnergy = 0, highEnergy = 0;
          for (std::int64_t f = 0; f < frames; ++f) {
            const std::int64_t at[] = {0, f};
            if (mask.value(at) < 0.5) continue;
            const std::span<const float> samples(waveform.data<float>() + f * 270, 270);
            lowEnergy += goertzelPower(samples, low, rate);
            highEnergy += goertzelPower(samples, high, rate);
          }
          auto vector = MLMultiArray::create({1, 256}, MLMultiArrayDataType::float32);
          vector->setValue(lowEnergy >= highEnergy ? 0 : 1, 1.0);
          return ScriptedOutputs{{"embedding", vector}};
        });
    models_.segmentationModel =
        platform::ml::MLModel::load(folder_.path() / "segmentation.mlmodelc");
    models_.embeddingModel = platform::ml::MLModel::load(folder_.path() / "embedding.mlmodelc");
  }

  const DiarizerModels& models() const { return models_; }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> segmentation_, embedding_;
  DiarizerModels models_;
};

struct Turn {
  double start, end, frequency;
};

std::vector<float> toneTurns(const std::vector<Turn>& turns, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (const Turn& turn : turns) {
    for (auto i = static_cast<std::size_t>(turn.start * rate);
         i < static_cast<std::size_t>(turn.end * rate) && i < samples.size(); ++i) {
      samples[i] += 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * turn.frequency *
                                                       static_cast<double>(i) / rate));
    }
  }
  return samples;
}

std::vector<DERSpeakerSegment> referenceOf(const std::vector<Turn>& turns) {
  std::vector<DERSpeakerSegment> reference;
  for (const Turn& turn : turns) {
    reference.push_back({turn.frequency == low ? "low" : "high", turn.start, turn.end});
  }
  return reference;
}

std::vector<DERSpeakerSegment> hypothesisOf(const DiarizationResult& result, double shift = 0) {
  std::vector<DERSpeakerSegment> hypothesis;
  for (const TimedSpeakerSegment& segment : result.segments) {
    hypothesis.push_back(
        {segment.speakerId, segment.startTimeSeconds - shift, segment.endTimeSeconds - shift});
  }
  return hypothesis;
}

TEST(DiarizerManagerTest, AlternatingAndOverlappingVoicesAreFoundAndKeepTheirIds) {
  const ToneModels tones;
  DiarizerManager manager;
  EXPECT_FALSE(manager.isAvailable());
  manager.initialize(tones.models());
  const std::vector<Turn> turns{{0.5, 4.5, low},    {5.0, 9.5, high},  {10.0, 14.0, low},
                                {14.5, 18.0, high}, {16.0, 18.0, low}, {20.5, 24.5, high}};
  std::vector<double> progress;
  const DiarizationResult result = manager.performCompleteDiarization(
      toneTurns(turns, 25.0), 16000, 0.0, [&](double fraction) { progress.push_back(fraction); });
  EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0, 1.0}));
  const DERResult score =
      DiarizationDER::compute(referenceOf(turns), hypothesisOf(result), 0.01, 0.25);
  EXPECT_LE(score.der, 0.02) << "miss " << score.miss << " false alarm " << score.falseAlarm
                             << " confusion " << score.confusion;
  EXPECT_EQ(score.mapping, (std::map<std::string, std::string>{{"1", "low"}, {"2", "high"}}));
  EXPECT_FALSE(result.timings);
  EXPECT_FALSE(result.speakerDatabase);

  // A later call, shifted in time, keeps the same ids for the same voices.
  const std::vector<Turn> later{{1.0, 6.0, high}, {6.5, 9.5, low}};
  const DiarizationResult again =
      manager.performCompleteDiarization(toneTurns(later, 10.0), 16000, 60.0);
  const DERResult laterScore =
      DiarizationDER::compute(referenceOf(later), hypothesisOf(again, 60.0), 0.01, 0.25);
  EXPECT_LE(laterScore.der, 0.02);
  EXPECT_EQ(laterScore.mapping, (std::map<std::string, std::string>{{"1", "low"}, {"2", "high"}}));
  EXPECT_EQ(manager.speakerManager().speakerCount(), 2u);
}

TEST(DiarizerManagerTest, DebugModeCarriesTheDatabaseAndTimings) {
  const ToneModels tones;
  DiarizerConfig config;
  config.debugMode = true;
  DiarizerManager manager(config);
  manager.initialize(tones.models());
  const DiarizationResult result =
      manager.performCompleteDiarization(toneTurns({{0.5, 8.0, low}}, 10.0));
  ASSERT_TRUE(result.speakerDatabase);
  EXPECT_EQ(result.speakerDatabase->size(), 1u);
  ASSERT_TRUE(result.timings);
  EXPECT_GE(result.timings->segmentationSeconds, 0.0);
}

TEST(DiarizerManagerTest, NoSamplesReportOnlyTheEnd) {
  const ToneModels tones;
  DiarizerManager manager;
  manager.initialize(tones.models());
  std::vector<double> progress;
  const DiarizationResult result = manager.performCompleteDiarization(
      {}, 16000, 0.0, [&](double fraction) { progress.push_back(fraction); });
  EXPECT_TRUE(result.segments.empty());
  EXPECT_EQ(progress, (std::vector<double>{1.0}));
}

TEST(DiarizerManagerTest, RefusesToRunWithoutModelsOrWithChunksThatCannotCoverTheAudio) {
  const ToneModels tones;
  DiarizerManager bare;
  EXPECT_THROW(bare.performCompleteDiarization(std::vector<float>(16000)), DiarizerError);
  EXPECT_THROW(bare.extractSpeakerEmbedding(std::vector<float>(16000)), DiarizerError);

  struct Case {
    std::string name;
    float chunk, overlap;
    std::int64_t sampleRate;
  };
  const std::vector<Case> cases{
      {"overlap as long as the chunk", 10, 10, 16000},
      {"overlap longer than the chunk", 4, 6, 16000},
      {"an empty chunk", 0.4f, 0, 16000},
      {"a chunk past the window", 12, 0, 16000},
      {"no sample rate", 10, 0, 0},
      {"a chunk that is not a number", std::nanf(""), 0, 16000},
  };
  for (const Case& c : cases) {
    DiarizerConfig config;
    config.chunkDuration = c.chunk;
    config.chunkOverlap = c.overlap;
    DiarizerManager manager(config);
    manager.initialize(tones.models());
    try {
      manager.performCompleteDiarization(std::vector<float>(32000, 0.1f), c.sampleRate);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DiarizerError& error) {
      EXPECT_EQ(error.kind(), DiarizerErrorKind::processingFailed) << c.name;
    }
  }
}

TEST(DiarizerManagerTest, OneEmbeddingOfAWholeClip) {
  const ToneModels tones;
  DiarizerManager manager;
  manager.initialize(tones.models());
  const std::vector<float> embedding =
      manager.extractSpeakerEmbedding(toneTurns({{0.0, 10.0, high}}, 10.0));
  ASSERT_EQ(embedding.size(), 256u);
  EXPECT_EQ(embedding[1], 1.0f);
  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_THROW(manager.extractSpeakerEmbedding(std::vector<float>(100)), DiarizerError);
}

}  // namespace diarizer_manager_test
}  // namespace corvane
