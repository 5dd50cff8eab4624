#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/foundation/fsmn_vad_models.h"
#include "engine/foundation/fsmn_vad_segmenter.h"

namespace corvane {

// The engine's second voice-activity detector: scores 16 kHz mono audio with the FSMN model pair
// in overlapping windows of about 30.5 s and turns the per-frame scores into speech segments.
// One call at a time: every operation takes the manager's lock. Failures are ASRError or the
// model runtime's errors.
class FsmnVadManager {
 public:
  static constexpr std::int64_t windowSamples = 488320;
  static constexpr std::int64_t frameSamples = 160;
  static constexpr std::int64_t featureWidth = 400;
  static constexpr float sampleScale = 32768.0f;

  explicit FsmnVadManager(FsmnVadModels models);
  // In library corvane_vad_download: a manager over FsmnVadModels::downloadAndLoad.
  static std::unique_ptr<FsmnVadManager> load(const ProgressHandler& progressHandler = {});

  const FsmnVadModels& models() const { return models_; }

  // The speech in the samples, or in an audio file first brought to 16 kHz mono float.
  std::vector<FsmnVadSegment> process(std::span<const float> samples);
  std::vector<FsmnVadSegment> process(const std::filesystem::path& audioFile);

  // One score per 10 ms frame of the whole signal.
  std::vector<float> computeScores(std::span<const float> samples);
  // The scores of one window of at most `windowSamples` samples.
  std::vector<float> scoreWindow(std::span<const float> samples);

 private:
  std::vector<float> computeScoresLocked(std::span<const float> samples);
  std::vector<float> scoreWindowLocked(std::span<const float> samples);

  std::mutex mutex_;
  FsmnVadModels models_;
};

}  // namespace corvane
