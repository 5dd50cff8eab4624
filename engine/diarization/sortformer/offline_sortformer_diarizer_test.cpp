#include "engine/diarization/sortformer/offline_sortformer_diarizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/diarization/sortformer/offline_sortformer_alignment.h"
#include "engine/diarization/sortformer/sortformer_error.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace offline_sortformer_diarizer_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kSpeakers = 4;
constexpr std::int64_t kBins = 128;
constexpr std::int64_t kWindowMel = 3072;
constexpr double kSlotTones[] = {300.0, 1000.0, 2000.0, 5000.0};

// The offline network's stand-in: each output frame goes to the slot whose quarter of the mel
// bands is loudest, and window w hands its slots out under permutation w of `permutations`, as
// a real model numbers its speakers afresh in every window. It also records its inputs.
class OfflineToneModel {
 public:
  explicit OfflineToneModel(std::vector<std::array<std::int64_t, 4>> permutations,
                            std::int64_t outputFrames = 384)
      : permutations_(std::move(permutations)) {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("mel", {1, kBins, kWindowMel}, MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
    description.outputDescriptions = {
        multiArrayFeature("speaker_preds", {1, 384, kSpeakers}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_ / "offline.mlmodelc", description,
        [this, outputFrames](const MLFeatureProvider& input, platform::ml::MLState*) {
          const MLMultiArray& mel = inputArray(input, "mel");
          const auto valid = static_cast<std::int64_t>(inputArray(input, "mel_length").value(0));
          lastMel.assign(mel.data<float>(), mel.data<float>() + mel.count());
          lastLength = valid;
          const auto& permutation = permutations_[calls_++ % permutations_.size()];
          auto preds =
              MLMultiArray::create({1, outputFrames, kSpeakers}, MLMultiArrayDataType::float32);
          float* out = preds->data<float>();
          std::fill_n(out, outputFrames * kSpeakers, 0.0f);
          for (std::int64_t frame = 0; frame < std::min(outputFrames, (valid + 7) / 8); ++frame) {
            float loudest = -1e30f;
            std::int64_t band = 0;
            for (std::int64_t t = frame * 8; t < std::min(valid, frame * 8 + 8); ++t) {
              for (std::int64_t b = 0; b < kBins; ++b) {
                if (lastMel[static_cast<std::size_t>(b * kWindowMel + t)] > loudest) {
                  loudest = lastMel[static_cast<std::size_t>(b * kWindowMel + t)];
                  band = b;
                }
              }
            }
            const std::int64_t truth = loudest > -5.0f ? band / 32 : -1;
            for (std::int64_t s = 0; s < kSpeakers; ++s) {
              out[frame * kSpeakers + s] =
                  permutation[static_cast<std::size_t>(s)] == truth ? 0.9f : 0.05f;
            }
          }
          return ScriptedOutputs{{"speaker_preds", preds}};
        });
  }

  OfflineSortformerModels models() const {
    return OfflineSortformerModels(OfflineSortformerConfig::offlineV2_1(),
                                   platform::ml::MLModel::load(folder_ / "offline.mlmodelc"), 0.0);
  }

  std::vector<float> lastMel;
  std::int64_t lastLength = -1;

 private:
  platform::testing::TemporaryFolder folder_;
  std::vector<std::array<std::int64_t, 4>> permutations_;
  std::size_t calls_ = 0;
  std::unique_ptr<ScriptedModel> scripted_;
};

std::vector<float> slotTurns(double seconds, double turnSeconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000.0));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double time = static_cast<double>(i) / 16000.0;
    const int slot = static_cast<int>(time / turnSeconds) % 4;
    samples[i] =
        0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * kSlotTones[slot] * time));
  }
  return samples;
}

// Windows that number the speakers differently are merged into the slots of the first window,
// the swap applied to the whole of each new window.
TEST(OfflineSortformerDiarizerTest, PermutedWindowsMergeIntoTheUnpermutedTruth) {
  const std::vector<float> audio = slotTurns(62.0, 1.7);
  OfflineToneModel plain({{0, 1, 2, 3}});
  OfflineSortformerDiarizer truth;
  truth.initialize(plain.models());
  const auto expected = truth.processComplete(audio, std::nullopt);

  OfflineToneModel shuffled({{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 1, 0}});
  OfflineSortformerDiarizer diarizer;
  diarizer.initialize(shuffled.models());
  platform::log::ScopedCaptureSink sink;
  const auto merged = diarizer.processComplete(audio, 16000.0);
  EXPECT_EQ(merged->finalizedPredictions(), expected->finalizedPredictions());
  // floor((992000 + 112) / 160) + 1 = 6201 mel frames: windows from mel frames 0, 2272, 4544.
  EXPECT_EQ(merged->numFinalizedFrames(), 776);
  EXPECT_EQ(merged->numTentativeFrames(), 0);
  ASSERT_FALSE(sink.records().empty());
  EXPECT_EQ(sink.records().back().message, "Offline diarization: 3 window(s), 776 frames");
}

TEST(OfflineSortformerDiarizerTest, WindowCountFollowsTheMelFrames) {
  const struct {
    std::size_t samples;  // (mel frames - 1) * 160 - 112
    std::int64_t windows;
    std::int64_t frames;
  } rows[] = {{160, 1, 1},
              {3070 * 160 - 112, 1, 384},
              {3071 * 160 - 112, 2, 384},
              {3072 * 160 - 112, 2, 385}};
  OfflineToneModel model({{0, 1, 2, 3}});
  OfflineSortformerDiarizer diarizer;
  diarizer.initialize(model.models());
  for (const auto& row : rows) {
    platform::log::ScopedCaptureSink sink;
    const auto timeline = diarizer.processComplete(
        slotTurns(static_cast<double>(row.samples) / 16000.0, 3.0), std::nullopt);
    EXPECT_EQ(timeline->numFinalizedFrames(), row.frames) << row.samples;
    ASSERT_FALSE(sink.records().empty());
    EXPECT_EQ(sink.records().back().message,
              "Offline diarization: " + platform::text::integerText(row.windows) + " window(s), " +
                  platform::text::integerText(row.frames) + " frames");
  }
  // The second window of 3073 mel frames starts at 2272 and holds the last 801.
  EXPECT_EQ(model.lastLength, 801);
}

TEST(OfflineSortformerDiarizerTest, GeometriesThePlanCannotServeAreRefused) {
  OfflineSortformerConfig narrow = OfflineSortformerConfig::offlineV2_1();
  narrow.melFeatures = 64;
  OfflineSortformerConfig three = OfflineSortformerConfig::offlineV2_1();
  three.numSpeakers = 3;
  DiarizerTimelineConfig twoSpeakers;
  twoSpeakers.numSpeakers = 2;
  const struct {
    OfflineSortformerConfig config;
    std::optional<DiarizerTimelineConfig> timeline;
  } rows[] = {{narrow, std::nullopt},
              {three, std::nullopt},
              {OfflineSortformerConfig::offlineV2_1(), twoSpeakers}};
  for (const auto& row : rows) {
    try {
      OfflineSortformerDiarizer diarizer(row.config, row.timeline);
      ADD_FAILURE() << "made";
    } catch (const SortformerError& error) {
      EXPECT_EQ(error.kind(), SortformerErrorKind::configurationError);
    }
  }
}

TEST(OfflineSortformerDiarizerTest, AShortOutputIsAnInferenceFailure) {
  OfflineToneModel model({{0, 1, 2, 3}}, 10);
  OfflineSortformerDiarizer diarizer;
  diarizer.initialize(model.models());
  try {
    diarizer.processComplete(slotTurns(2.0, 1.0), std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const SortformerError& error) {
    EXPECT_EQ(error.kind(), SortformerErrorKind::inferenceFailed);
  }
}

TEST(OfflineSortformerDiarizerTest, EmptyInputNeedsAModelButNoPrediction) {
  OfflineSortformerDiarizer diarizer;
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_THROW(diarizer.processComplete({}, std::nullopt), SortformerError);
  OfflineToneModel model({{0, 1, 2, 3}});
  diarizer.initialize(model.models());
  EXPECT_TRUE(diarizer.isAvailable());
  EXPECT_EQ(diarizer.processComplete({}, 48000.0)->numFrames(), 0);
  EXPECT_EQ(model.lastLength, -1);
}

TEST(OfflineSortformerModelsTest, AWindowClearsWhatAnEarlierOneLeft) {
  OfflineToneModel model({{0, 1, 2, 3}});
  const OfflineSortformerModels models = model.models();
  const struct {
    std::int64_t valid;
    std::int64_t length;
  } rows[] = {{3072, 3072}, {800, 800}, {4000, 3072}, {0, 0}};
  for (const auto& row : rows) {
    const std::vector<float> features(
        static_cast<std::size_t>(std::min<std::int64_t>(row.valid, 3072) * kBins), 1.0f);
    models.runOffline(features, row.valid);
    EXPECT_EQ(model.lastLength, row.length);
    for (std::int64_t b : {0, 127}) {
      for (std::int64_t t : {0, 799, 800, 3071}) {
        EXPECT_EQ(model.lastMel[static_cast<std::size_t>(b * kWindowMel + t)],
                  t < row.length ? 1.0f : 0.0f)
            << row.valid << " " << b << " " << t;
      }
    }
  }
}

// The exhaustive search agrees with scipy's assignment solver on random blocks.
TEST(OfflineSortformerAlignmentTest, MatchesScipyAssignment) {
  platform::testing::TemporaryFolder folder;
  const std::string command = std::string("/usr/bin/python3 '") +
                              SAYL_SORTFORMER_ALIGNMENT_REFERENCE + "' 23 200 '" +
                              (folder / "cases.bin").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(folder / "cases.bin", std::ios::binary);
  int cases = 0;
  std::int32_t frames = 0;
  while (in.read(reinterpret_cast<char*>(&frames), sizeof frames)) {
    std::vector<float> previous(static_cast<std::size_t>(frames * kSpeakers));
    std::vector<float> next(previous.size());
    std::array<std::int32_t, 4> expected{};
    in.read(reinterpret_cast<char*>(previous.data()),
            static_cast<std::streamsize>(previous.size() * 4));
    in.read(reinterpret_cast<char*>(next.data()), static_cast<std::streamsize>(next.size() * 4));
    in.read(reinterpret_cast<char*>(expected.data()), sizeof expected);
    const auto slots = alignSortformerSpeakers(previous, next, frames, kSpeakers);
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(slots[s], expected[s]) << cases;
    ++cases;
  }
  EXPECT_EQ(cases, 200);
}

TEST(OfflineSortformerAlignmentTest, TiesAndShortBlocksKeepTheIdentity) {
  const std::vector<float> zeros(40, 0.0f);
  const std::vector<float> ones(40, 1.0f);
  const std::vector<std::int64_t> identity{0, 1, 2, 3};
  EXPECT_EQ(alignSortformerSpeakers(zeros, ones, 10, 4), identity);
  EXPECT_EQ(alignSortformerSpeakers(ones, ones, 10, 4), identity);
  EXPECT_EQ(alignSortformerSpeakers(ones, std::vector<float>(39, 1.0f), 10, 4), identity);
  EXPECT_EQ(alignSortformerSpeakers(ones, ones, 0, 4), identity);
}

}  // namespace offline_sortformer_diarizer_test
}  // namespace corvane
