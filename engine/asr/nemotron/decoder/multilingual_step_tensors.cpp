#include "engine/asr/nemotron/decoder/multilingual_step_tensors.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/foundation/asr_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

bool isCarriedStateOutput(std::string_view name) {
  static constexpr std::array<std::string_view, 6> names{
      "h_out", "c_out", "cache_channel_out", "cache_time_out", "cache_len_out", "mel_cache_out"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Element (0, i, j) of a rank-3 array by its own strides and type: float32 directly, float16
// converted exactly, anything else through the generic reader.
float rank3Element(const MLMultiArray& array, std::int64_t i, std::int64_t j) {
  const auto& strides = array.strides();
  const std::int64_t offset = i * strides[1] + j * strides[2];
  switch (array.dataType()) {
    case MLMultiArrayDataType::float32:
      return array.data<float>()[offset];
    case MLMultiArrayDataType::float16:
      return platform::ml::float16BitsToFloat(array.data<std::uint16_t>()[offset]);
    default:
      return static_cast<float>(array.valueAtOffset(offset));
  }
}

void requireRank3(const MLMultiArray& array, const char* what) {
  if (array.shape().size() != 3) {
    throw ASRError::processingFailed(std::string(what) + " is not a rank-3 array");
  }
}

void requireRoom(const MLMultiArray& target, std::int64_t count, const char* what) {
  if (target.count() < count || target.dataType() != MLMultiArrayDataType::float32 ||
      !target.isPacked()) {
    throw ASRError::processingFailed(std::string(what) + " is wider than its step buffer");
  }
}

}  // namespace

std::optional<platform::ml::MLPredictionOptions> makePredictionOptions(
    const platform::ml::MLModel* model) {
  if (model == nullptr) return std::nullopt;
  platform::ml::MLPredictionOptions options;
  for (const auto& output : model->modelDescription().outputDescriptions) {
    if (isCarriedStateOutput(output.name) || !output.multiArrayConstraint) continue;
    const auto& shape = output.multiArrayConstraint->shape;
    if (shape.empty() || std::any_of(shape.begin(), shape.end(), [](auto d) { return d <= 0; })) {
      continue;
    }
    try {
      options.outputBackings.emplace(
          output.name, MLMultiArray::create(shape, output.multiArrayConstraint->dataType));
    } catch (const std::exception&) {
      // An output without a backing gets a new array per prediction, which is only slower.
    }
  }
  if (options.outputBackings.empty()) return std::nullopt;
  return options;
}

std::shared_ptr<MLMultiArray> buildMelInput(const MLMultiArray* melCache,
                                            const MLMultiArray& chunkMel,
                                            std::int64_t totalMelFrames, std::int64_t melFeatures,
                                            std::int64_t preEncodeCache) {
  if (totalMelFrames < preEncodeCache || preEncodeCache < 0 || melFeatures < 1) {
    throw ASRError::processingFailed("The mel input cannot hold the carried mel columns");
  }
  requireRank3(chunkMel, "The chunk's mel");
  auto mel = MLMultiArray::create({1, melFeatures, totalMelFrames}, MLMultiArrayDataType::float32);
  float* out = mel->data<float>();
  const std::int64_t rows = std::min(melFeatures, chunkMel.shape()[1]);
  if (melCache != nullptr && melCache->shape().size() == 3) {
    const std::int64_t cached = std::min(melCache->shape()[2], preEncodeCache);
    const std::int64_t cacheRows = std::min(melFeatures, melCache->shape()[1]);
    for (std::int64_t r = 0; r < cacheRows; ++r) {
      for (std::int64_t j = 0; j < cached; ++j) {
        out[r * totalMelFrames + j] = rank3Element(*melCache, r, j);
      }
    }
  }
  const std::int64_t taken = std::min(totalMelFrames - preEncodeCache, chunkMel.shape()[2]);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t j = 0; j < taken; ++j) {
      out[r * totalMelFrames + preEncodeCache + j] = rank3Element(chunkMel, r, j);
    }
  }
  return mel;
}

std::shared_ptr<MLMultiArray> nextMelCache(const MLMultiArray& chunkMel, std::int64_t melFeatures,
                                           std::int64_t preEncodeCache) {
  requireRank3(chunkMel, "The chunk's mel");
  const std::int64_t frames = chunkMel.shape()[2];
  const std::int64_t kept = std::max<std::int64_t>(0, std::min(frames, preEncodeCache));
  const std::int64_t rows = std::min(melFeatures, chunkMel.shape()[1]);
  auto cache = MLMultiArray::create({1, melFeatures, kept}, MLMultiArrayDataType::float32);
  float* out = cache->data<float>();
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t j = 0; j < kept; ++j) {
      out[r * kept + j] = rank3Element(chunkMel, r, frames - kept + j);
    }
  }
  return cache;
}

void copyEncoderFrame(const MLMultiArray& encoded, std::int64_t t, MLMultiArray& target) {
  requireRank3(encoded, "The encoder output");
  const std::int64_t width = encoded.shape()[1];
  requireRoom(target, width, "The encoder output");
  float* out = target.data<float>();
  for (std::int64_t i = 0; i < width; ++i) out[i] = rank3Element(encoded, i, t);
}

std::shared_ptr<MLMultiArray> encoderFrame(const MLMultiArray& encoded, std::int64_t t) {
  requireRank3(encoded, "The encoder output");
  auto frame = MLMultiArray::create({1, encoded.shape()[1], 1}, MLMultiArrayDataType::float32);
  copyEncoderFrame(encoded, t, *frame);
  return frame;
}

void copyProjectionFrame(const MLMultiArray& encoderProj, std::int64_t t, MLMultiArray& target) {
  requireRank3(encoderProj, "The encoder projection");
  const std::int64_t width = encoderProj.shape()[2];
  requireRoom(target, width, "The encoder projection");
  float* out = target.data<float>();
  for (std::int64_t j = 0; j < width; ++j) out[j] = rank3Element(encoderProj, t, j);
}

std::shared_ptr<MLMultiArray> projectionFrame(const MLMultiArray& encoderProj, std::int64_t t) {
  requireRank3(encoderProj, "The encoder projection");
  auto frame = MLMultiArray::create({1, 1, encoderProj.shape()[2]}, MLMultiArrayDataType::float32);
  copyProjectionFrame(encoderProj, t, *frame);
  return frame;
}

std::shared_ptr<MLMultiArray> copyDecoderOutput(const MLMultiArray& decoderOut) {
  requireRank3(decoderOut, "The decoder output");
  const std::int64_t hidden = decoderOut.shape()[1];
  auto column = MLMultiArray::create({1, hidden, 1}, MLMultiArrayDataType::float32);
  float* out = column->data<float>();
  for (std::int64_t n = 0; n < hidden; ++n) out[n] = rank3Element(decoderOut, n, 0);
  return column;
}

std::shared_ptr<MLMultiArray> tokenInput(MultilingualStepTensors& tensors, std::int32_t lastToken,
                                         bool reuse) {
  if (reuse && tensors.tokenInputBuf) {
    tensors.tokenInputBuf->data<std::int32_t>()[0] = lastToken;
    return tensors.tokenInputBuf;
  }
  return MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32, lastToken);
}

std::shared_ptr<MLMultiArray> tokenLengthInput(MultilingualStepTensors& tensors, bool reuse) {
  if (reuse && tensors.tokenLenBuf) return tensors.tokenLenBuf;
  return MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1);
}

}  // namespace corvane
