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

// The step buffer pair an output name takes turns in, if any.
const std::array<std::shared_ptr<MLMultiArray>, 2>* stateBuffersFor(
    const MultilingualStepTensors& tensors, std::string_view name) {
  if (name == "h_out") return &tensors.hBuffers;
  if (name == "c_out") return &tensors.cBuffers;
  return nullptr;
}

// Where a state output goes next: the buffer of the pair that holds neither current state.
void aimBacking(platform::ml::MLPredictionOptions& options, std::string_view name,
                const std::array<std::shared_ptr<MLMultiArray>, 2>& buffers, const MLMultiArray* h,
                const MLMultiArray* c) {
  const auto found = options.outputBackings.find(name);
  if (found == options.outputBackings.end()) return;
  const MLMultiArray* first = buffers[0].get();
  found->second = (first == h || first == c) ? buffers[1] : buffers[0];
}

// `count` elements of a rank-3 array from (0, i, j) on along `axis` (1 or 2), as float32: the
// type is chosen once per run, not per element, since whole mel chunks pass through here.
void readRank3Run(const MLMultiArray& array, std::int64_t i, std::int64_t j, std::size_t axis,
                  std::int64_t count, float* out) {
  const auto& strides = array.strides();
  const std::int64_t step = strides[axis];
  const std::int64_t offset = i * strides[1] + j * strides[2];
  switch (array.dataType()) {
    case MLMultiArrayDataType::float32: {
      const float* in = array.data<float>() + offset;
      if (step == 1) {
        std::copy_n(in, count, out);
      } else {
        for (std::int64_t k = 0; k < count; ++k) out[k] = in[k * step];
      }
      return;
    }
    case MLMultiArrayDataType::float16: {
      const std::uint16_t* in = array.data<std::uint16_t>() + offset;
      for (std::int64_t k = 0; k < count; ++k) {
        out[k] = platform::ml::float16BitsToFloat(in[k * step]);
      }
      return;
    }
    default:
      for (std::int64_t k = 0; k < count; ++k) {
        out[k] = static_cast<float>(array.valueAtOffset(offset + k * step));
      }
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
    const platform::ml::MLModel* model, const MultilingualStepTensors* tensors) {
  if (model == nullptr) return std::nullopt;
  platform::ml::MLPredictionOptions options;
  for (const auto& output : model->modelDescription().outputDescriptions) {
    if (!output.multiArrayConstraint) continue;
    const auto& shape = output.multiArrayConstraint->shape;
    if (const auto* buffers = tensors ? stateBuffersFor(*tensors, output.name) : nullptr) {
      const auto& buffer = (*buffers)[0];
      if (buffer && (*buffers)[1] && buffer->shape() == shape &&
          output.multiArrayConstraint->dataType == MLMultiArrayDataType::float32) {
        options.outputBackings.emplace(output.name, buffer);
      }
      continue;
    }
    if (isCarriedStateOutput(output.name)) continue;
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

void makeStateBuffers(MultilingualStepTensors& tensors, const std::vector<std::int64_t>& shape) {
  for (auto* buffers : {&tensors.hBuffers, &tensors.cBuffers}) {
    for (auto& buffer : *buffers)
      buffer = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
  }
}

void aimStateOutputs(const MultilingualStepTensors& tensors,
                     std::optional<platform::ml::MLPredictionOptions>& options,
                     const MLMultiArray* h, const MLMultiArray* c) {
  if (!options || !tensors.hBuffers[0] || !tensors.cBuffers[0]) return;
  aimBacking(*options, "h_out", tensors.hBuffers, h, c);
  aimBacking(*options, "c_out", tensors.cBuffers, h, c);
}

std::shared_ptr<MLMultiArray> committedState(const MultilingualStepTensors& tensors,
                                             std::shared_ptr<MLMultiArray> state) {
  for (const auto* buffers : {&tensors.hBuffers, &tensors.cBuffers}) {
    for (const auto& buffer : *buffers) {
      if (state && buffer == state) {
        auto copy = MLMultiArray::create(state->shape(), MLMultiArrayDataType::float32);
        std::copy_n(state->data<float>(), state->count(), copy->data<float>());
        return copy;
      }
    }
  }
  return state;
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
      readRank3Run(*melCache, r, 0, 2, cached, out + r * totalMelFrames);
    }
  }
  const std::int64_t taken = std::min(totalMelFrames - preEncodeCache, chunkMel.shape()[2]);
  for (std::int64_t r = 0; r < rows; ++r) {
    readRank3Run(chunkMel, r, 0, 2, taken, out + r * totalMelFrames + preEncodeCache);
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
    readRank3Run(chunkMel, r, frames - kept, 2, kept, out + r * kept);
  }
  return cache;
}

void copyEncoderFrame(const MLMultiArray& encoded, std::int64_t t, MLMultiArray& target) {
  requireRank3(encoded, "The encoder output");
  const std::int64_t width = encoded.shape()[1];
  requireRoom(target, width, "The encoder output");
  readRank3Run(encoded, 0, t, 1, width, target.data<float>());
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
  readRank3Run(encoderProj, t, 0, 2, width, target.data<float>());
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
  readRank3Run(decoderOut, 0, 0, 1, hidden, out);
  return column;
}

std::shared_ptr<MLMultiArray> decoderOutputColumn(MultilingualStepTensors& tensors,
                                                  const MLMultiArray& decoderOut) {
  requireRank3(decoderOut, "The decoder output");
  const std::int64_t hidden = decoderOut.shape()[1];
  auto& column = tensors.decoderColumnBuf;
  if (!column || column->count() != hidden) {
    column = MLMultiArray::create({1, hidden, 1}, MLMultiArrayDataType::float32);
  }
  float* out = column->data<float>();
  readRank3Run(decoderOut, 0, 0, 1, hidden, out);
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
