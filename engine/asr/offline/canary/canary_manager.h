#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/asr/offline/canary/canary_models.h"

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// Canary 1B v2 recognition: 15 s windows through the preprocessor and encoder, a greedy decoder
// without a cache that re-runs over the whole sequence each step, and the projection to token
// ids; longer audio in windows 12 s apart joined over their shared token run. One call at a
// time, on the caller's thread.
class CanaryManager {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt);

  static std::unique_ptr<CanaryManager> downloadAndLoad(CanaryPrecision precision,
                                                        const ProgressHandler& progress = {});

  // Failures are ASRError(processingFailed) for a missing or undersized model output, the
  // runtime's error for a failed prediction, the audio converter's for an unreadable file.
  std::string transcribeFile(const std::filesystem::path& url);
  std::string transcribeSamples(std::span<const float> samples);
  std::vector<std::int64_t> transcribeWindow(std::span<const float> samples);
  std::pair<Array, Array> preprocess(std::span<const float> samples);
  std::pair<Array, int> encode(const Array& processed, const Array& processedLength);
  std::vector<std::int64_t> decodeTokens(const Array& embeddings, const Array& encoderMask);
  std::string cleanText(std::span<const std::int64_t> tokens) const;

  // Frame-major [1, 188, 1024] embeddings of a channel-major encoder output, and the mask of its
  // first `encoderLength` (clamped to 1 … 188) frames.
  static std::pair<Array, Array> makeEncoderEmbeddings(const platform::ml::MLMultiArray& encoder,
                                                       int encoderLength);
  // The first largest element in storage order; NaN never wins; an empty array gives index 0.
  static std::pair<std::int64_t, float> largestLogitIndex(const platform::ml::MLMultiArray& array);

 private:
  std::vector<std::int64_t> windowTokens(std::span<const float> samples);

  std::recursive_mutex mutex_;
  CanaryModels models_;
  std::vector<std::int32_t> prompt_;
};

}  // namespace corvane
