#include "engine/diarization/embedding_extractor.h"

#include <algorithm>
#include <numeric>

#include "engine/diarization/diarization_log.h"
#include "engine/foundation/diarizer_error.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const AppLogger& embeddingExtractorLog() {
  static const AppLogger logger("EmbeddingExtractor");
  return logger;
}

// Fills `row[filled, length)` by repeating its first `filled` values, doubling the copied block
// each step, so element i ends up holding element i mod filled.
void repeatToFill(float* row, std::int64_t filled, std::int64_t length) {
  if (filled <= 0) return;
  while (filled < length) {
    const std::int64_t block = std::min(length - filled, filled);
    std::copy_n(row, block, row + filled);
    filled += block;
  }
}

// The model's first 256 output values, or zeros when it gave no usable "embedding".
std::vector<float> embeddingOutput(const platform::ml::MLFeatureProvider& output) {
  std::vector<float> embedding(EmbeddingExtractor::embeddingValues, 0.0f);
  const auto value = output.featureValue("embedding");
  const std::shared_ptr<MLMultiArray> array = value ? value->multiArrayValue() : nullptr;
  // A shorter output is treated as missing rather than read past its end.
  if (!array || array->count() < static_cast<std::int64_t>(embedding.size())) {
    embeddingExtractorLog().warning("The embedding model gave no usable embedding");
    return embedding;
  }
  for (std::size_t i = 0; i < embedding.size(); ++i) {
    embedding[i] = static_cast<float>(array->value(static_cast<std::int64_t>(i)));
  }
  return embedding;
}

}  // namespace

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<const platform::ml::MLModel> embeddingModel)
    : wespeakerModel_(std::move(embeddingModel)) {
  embeddingExtractorLog().info("EmbeddingExtractor ready with ANE memory optimizer");
}

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(
    std::span<const float> audio, const std::vector<std::vector<float>>& masks,
    float minActivityThreshold) const {
  if (masks.empty()) return {};
  const auto frames = static_cast<std::int64_t>(masks.front().size());
  for (const std::vector<float>& mask : masks) {
    if (static_cast<std::int64_t>(mask.size()) != frames) {
      throw DiarizerError::processingFailed("speaker masks must all have one length");
    }
  }
  const std::int64_t waveformShape[] = {3, windowSamples};
  const std::int64_t maskShape[] = {3, frames};
  const auto waveform =
      memoryOptimizer_.createAlignedArray(waveformShape, MLMultiArrayDataType::float32);
  const auto maskArray =
      memoryOptimizer_.createAlignedArray(maskShape, MLMultiArrayDataType::float32);

  const auto samples = static_cast<std::int64_t>(audio.size());
  ANEMemoryOptimizer::optimizedCopy(audio, *waveform, 0, false);
  if (samples > 0 && samples < windowSamples)
    repeatToFill(waveform->data<float>(), samples, windowSamples);
  // The mask frames the real samples cover, to the nearest frame with halves going up; a chunk of
  // a window or more covers them all.
  const std::int64_t coveringSamples = std::min(samples, windowSamples);
  const std::int64_t covered =
      std::min(frames, (frames * coveringSamples + windowSamples / 2) / windowSamples);

  const ZeroCopyDiarizerFeatureProvider input({{"waveform", platform::ml::MLFeatureValue(waveform)},
                                               {"mask", platform::ml::MLFeatureValue(maskArray)}});
  std::vector<std::vector<float>> embeddings;
  embeddings.reserve(masks.size());
  // Only the first row carries a mask; the other two stay zero.
  float* maskRow = maskArray->data<float>();
  for (const std::vector<float>& mask : masks) {
    const float activity = std::accumulate(mask.begin(), mask.end(), 0.0f);
    if (minActivityThreshold > activity) {
      embeddings.emplace_back(embeddingValues, 0.0f);
      continue;
    }
    std::fill_n(maskRow, frames, 0.0f);
    std::copy_n(mask.begin(), covered, maskRow);
    repeatToFill(maskRow, covered, frames);
    const auto output = wespeakerModel_->prediction(input);
    embeddings.push_back(embeddingOutput(*output));
  }
  return embeddings;
}

}  // namespace corvane
