#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/ane_memory_optimizer.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// One speaker embedding per activity mask of a chunk, from the speaker-embedding model run once
// per mask over a fixed window of 160,000 samples (10 s at 16 kHz).
class EmbeddingExtractor {
 public:
  static constexpr std::int64_t windowSamples = 160000;
  static constexpr std::size_t embeddingValues = 256;

  explicit EmbeddingExtractor(std::shared_ptr<const platform::ml::MLModel> embeddingModel);

  // One embedding of 256 values per mask, in mask order; 256 zeros for a mask whose activity
  // (sum of its values) is below `minActivityThreshold` or when the model gives no usable
  // "embedding". A chunk shorter than the window is repeated to fill it, and each mask's frames
  // that the real samples cover are repeated the same way. Throws DiarizerError(processingFailed)
  // for masks of unequal length, and the model's error when a prediction fails.
  std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio,
                                                const std::vector<std::vector<float>>& masks,
                                                float minActivityThreshold) const;

 private:
  std::shared_ptr<const platform::ml::MLModel> wespeakerModel_;
  ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace corvane
