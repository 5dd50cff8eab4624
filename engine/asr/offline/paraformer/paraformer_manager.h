#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"
#include "engine/asr/offline/paraformer/paraformer_models.h"
#include "engine/asr/offline/paraformer/paraformer_token_timestamps.h"

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// Mandarin recognition in one pass: features, encoder frames padded to a bucket, one CIF weight
// per frame, integrate-and-fire into one acoustic embedding per token, and the decoder scoring
// every token position at once. At most 512 encoder frames (about 30.7 s) are used; the rest is
// dropped with a warning. One call at a time, on the caller's thread.
class ParaformerManager {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  explicit ParaformerManager(ParaformerModels models);

  static std::unique_ptr<ParaformerManager> downloadAndLoad(ParaformerPrecision precision,
                                                            const ProgressHandler& progress = {});

  // Failures are ASRError(processingFailed) for a missing model output or one of another shape
  // or type, the runtime's error for a failed prediction, the audio converter's for a file.
  std::string transcribeFile(const std::filesystem::path& url);
  std::string transcribeSamples(std::span<const float> samples);
  std::vector<TimestampedSegment> transcribeFileWithTimestamps(const std::filesystem::path& url);
  std::vector<TimestampedSegment> transcribeSamplesWithTimestamps(std::span<const float> samples);

  std::vector<TimestampedSegment> tokenTimestamps(const platform::ml::MLMultiArray& logits, int n,
                                                  std::span<const float> alphas,
                                                  std::span<const float> samples);
  Array runPreprocessor(std::span<const float> samples);
  Array runEncoder(const platform::ml::MLMultiArray& features, int frames, int bucket);
  std::vector<float> runCifAlphas(const Array& encoderOutput, int frames);
  Array runDecoder(std::span<const std::vector<float>> frames, const CifEmbeddings& embeddings,
                   int n);
  std::string decodeText(const platform::ml::MLMultiArray& logits, int n);

 private:
  struct Fired {
    std::vector<float> alphas;
    std::vector<std::vector<float>> frames;
    CifEmbeddings embeddings;
  };
  Fired fire(std::span<const float> samples);
  std::vector<int> tokenIds(const platform::ml::MLMultiArray& logits, int n) const;

  std::recursive_mutex mutex_;
  ParaformerModels models_;
};

}  // namespace corvane
