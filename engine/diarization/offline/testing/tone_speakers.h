#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/diarization/diarization_der.h"
#include "engine/diarization/offline/offline_diarizer_models.h"

namespace platform::ml::testing {
class ScriptedModel;
}

namespace corvane::testing {

// Speakers that are pure tones, and scripted stand-ins of the four offline models that hear
// them: the segmentation marks a local speaker active in a frame where that speaker's tone is
// loud; the filter bank gives per 10 ms frame the loudness of each tone; the embedding puts its
// weight on the block of the loudest tone under the mask; the PLDA keeps the first 128 values.
inline constexpr int toneSampleRate = 16000;
inline constexpr double toneFrequencies[] = {330.0, 770.0, 1290.0};
inline constexpr std::int64_t toneSegmentationFrames = 200;
inline constexpr std::int64_t toneWeightFrames = 589;

struct ToneTurn {
  int speaker = 0;
  double start = 0.0;  // seconds
  double end = 0.0;
};

// The recording of `turns` (overlaps add up), `seconds` long.
std::vector<float> toneRecording(const std::vector<ToneTurn>& turns, double seconds);
// The turns as the error rate's reference ("speaker0", …).
std::vector<DERSpeakerSegment> toneReference(const std::vector<ToneTurn>& turns);

struct ToneModelOptions {
  // Called before each embedding prediction with its running number from 1; may throw.
  std::function<void(int)> beforeEmbedding;
  // Windows the segmentation answers per call at most (0: all it is sent).
  std::int64_t segmentationAnswers = 0;
};

// The four scripted models under one folder, loaded; alive as long as this is.
class ToneModels {
 public:
  explicit ToneModels(const std::filesystem::path& folder, ToneModelOptions options = {});
  ~ToneModels();

  OfflineDiarizerModels models() const;
  int embeddingPredictions() const;
  int segmentationPredictions() const;

 private:
  ToneModelOptions options_;
  std::vector<std::unique_ptr<platform::ml::testing::ScriptedModel>> scripted_;
  OfflineDiarizerModels models_;
};

}  // namespace corvane::testing
