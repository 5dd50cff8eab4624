#include "engine/diarization/nemotron3/nemotron3_models.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/diarization/nemotron3/nemotron3_error.h"
#include "engine/diarization/nemotron3/nemotron3_state_updater.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/app_logger.h"
#include "platform/dsp/blas.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_prediction_options.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const AppLogger& nemotron3ModelsLogger() {
  static const AppLogger logger("Nemotron3Models");
  return logger;
}

constexpr float kNemotron3PaddingBias = -30000.0f;

class Nemotron3LapTimer {
 public:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

MLMultiArrayDataType nemotron3OutputType(const platform::ml::MLModel& model,
                                         std::string_view name) {
  const auto* output = model.modelDescription().output(name);
  if (output == nullptr || !output->multiArrayConstraint) return MLMultiArrayDataType::float16;
  return output->multiArrayConstraint->dataType;
}

// The whole source into a float32 input, the rest cleared; an input of another type is the
// model's own business and is left alone.
void fillNemotron3Input(std::span<const float> source, MLMultiArray& array) {
  if (array.dataType() != MLMultiArrayDataType::float32) return;
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(array.count()), source.size());
  ANEMemoryOptimizer::optimizedCopy(source.first(count), array, 0, true);
}

void writeNemotron3Length(MLMultiArray& array, std::int64_t value) {
  array.data<std::int32_t>()[0] = static_cast<std::int32_t>(value);
}

std::int64_t nemotron3CeilingDivision(std::int64_t value, std::int64_t divisor) {
  return (value + divisor - 1) / divisor;
}

// A model that gives fewer values than its packed layout would have the state update read past
// them.
void checkNemotron3OutputSize(const std::vector<float>& values, std::int64_t expected,
                              const char* name) {
  if (static_cast<std::int64_t>(values.size()) < expected) {
    throw Nemotron3Error::inferenceFailed(
        std::string(name) + " has " +
        platform::text::integerText(static_cast<std::int64_t>(values.size())) +
        " values, expected " + platform::text::integerText(expected));
  }
}

}  // namespace

Nemotron3Models::Nemotron3Models(const Nemotron3Config& config,
                                 std::shared_ptr<platform::ml::MLModel> model,
                                 std::vector<float> silenceEmbedding,
                                 std::optional<std::vector<float>> preEncodeProjection,
                                 double compilationDuration)
    : model_(std::move(model)),
      silenceEmbedding_(std::make_shared<const std::vector<float>>(std::move(silenceEmbedding))),
      preEncodeProjection_(std::make_shared<const std::optional<std::vector<float>>>(
          std::move(preEncodeProjection))),
      compilationDuration_(compilationDuration),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      predictionOptions_(std::make_shared<platform::ml::MLPredictionOptions>()) {
  const std::int64_t W = config.chunkEncFrames();
  const std::int64_t P = config.packedFrames();
  const std::int64_t E = config.preEncoderDims;
  const std::int64_t S = config.numSpeakers;
  const auto aligned = [this](std::vector<std::int64_t> shape, MLMultiArrayDataType type) {
    return memoryOptimizer_->createAlignedArray(shape, type);
  };
  chunkArray_ =
      aligned({1, W * config.subsamplingFactor, config.melFeatures}, MLMultiArrayDataType::float32);
  spkcacheArray_ = aligned({1, config.spkcacheLen, E}, MLMultiArrayDataType::float32);
  fifoArray_ = aligned({1, config.fifoLen, E}, MLMultiArrayDataType::float32);
  chunkLengthArray_ = aligned({1}, MLMultiArrayDataType::int32);
  spkcacheLengthArray_ = aligned({1}, MLMultiArrayDataType::int32);
  fifoLengthArray_ = aligned({1}, MLMultiArrayDataType::int32);
  if (config.splitGraph) {
    packedArray_ = aligned({1, P, E}, MLMultiArrayDataType::float32);
    attnBiasArray_ = MLMultiArray::create({1, 1, 1, P}, MLMultiArrayDataType::float32);
    outputMaskArray_ = MLMultiArray::create({1, P, 1}, MLMultiArrayDataType::float32);
  }
  predsBacking_ = MLMultiArray::create({1, P, S}, nemotron3OutputType(*model_, "speaker_preds"));
  hiresBacking_ = MLMultiArray::create({1, P * config.upsampleFactor, S},
                                       nemotron3OutputType(*model_, "speaker_preds_10ms"));
  predictionOptions_->outputBackings = {{"speaker_preds", predsBacking_},
                                        {"speaker_preds_10ms", hiresBacking_}};
  if (!config.splitGraph) {
    embsBacking_ =
        MLMultiArray::create({1, W, E}, nemotron3OutputType(*model_, "chunk_pre_encode_embs"));
    predictionOptions_->outputBackings.emplace("chunk_pre_encode_embs", embsBacking_);
  }
  if (config.splitGraph) {
    input_ = std::make_shared<MLDictionaryFeatureProvider>(
        std::map<std::string, Array>{{"packed", packedArray_},
                                     {"attn_bias", attnBiasArray_},
                                     {"output_mask", outputMaskArray_}});
  } else {
    input_ = std::make_shared<MLDictionaryFeatureProvider>(
        std::map<std::string, Array>{{"chunk", chunkArray_},
                                     {"chunk_lengths", chunkLengthArray_},
                                     {"spkcache", spkcacheArray_},
                                     {"spkcache_lengths", spkcacheLengthArray_},
                                     {"fifo", fifoArray_},
                                     {"fifo_lengths", fifoLengthArray_}});
  }
}

bool Nemotron3Models::usesOutputBackings() const {
  return !predictionOptions_->outputBackings.empty();
}

std::shared_ptr<platform::ml::MLFeatureProvider> Nemotron3Models::predict(
    const platform::ml::MLFeatureProvider& input) {
  try {
    return model_->prediction(input, *predictionOptions_);
  } catch (const std::exception& error) {
    if (predictionOptions_->outputBackings.empty()) throw;
    nemotron3ModelsLogger().warning(std::string("Output backings rejected (") + error.what() +
                                    "); retrying without them");
    predictionOptions_->outputBackings.clear();
    return model_->prediction(input, *predictionOptions_);
  }
}

void Nemotron3Models::readFloats(const MLMultiArray& array, std::vector<float>& values) {
  const std::int64_t count = array.count();
  const auto& shape = array.shape();
  const auto& strides = array.strides();
  const std::size_t rank = shape.size();
  values.resize(static_cast<std::size_t>(count));
  if (array.dataType() == MLMultiArrayDataType::float32 && rank > 0 && strides.back() == 1) {
    const float* data = array.data<float>();
    const bool rowsOnly =
        rank >= 2 && std::all_of(shape.begin(), shape.end() - 2, [](auto d) { return d == 1; });
    if (rowsOnly) {
      const std::int64_t rows = shape[rank - 2];
      const std::int64_t columns = shape[rank - 1];
      const std::int64_t rowStride = strides[rank - 2];
      for (std::int64_t row = 0; row < rows; ++row) {
        std::copy_n(data + row * rowStride, columns, values.begin() + row * columns);
      }
      return;
    }
    if (array.isPacked()) {
      std::copy_n(data, count, values.begin());
      return;
    }
  }
  for (std::int64_t i = 0; i < count; ++i) {
    values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
  }
}

void Nemotron3Models::readOutputs(const platform::ml::MLFeatureProvider& result,
                                  const Nemotron3Config& config, Output& output) const {
  const auto arrayOf = [&result](std::string_view name, const Array& backing) -> Array {
    if (const auto value = result.featureValue(name); value && value->multiArrayValue()) {
      return value->multiArrayValue();
    }
    return backing;
  };
  readFloats(*arrayOf("speaker_preds", predsBacking_), output.predictions);
  readFloats(*arrayOf("speaker_preds_10ms", hiresBacking_), output.highResPredictions);
  const std::int64_t P = config.packedFrames();
  checkNemotron3OutputSize(output.predictions, P * config.numSpeakers, "speaker_preds");
  checkNemotron3OutputSize(output.highResPredictions,
                           P * config.upsampleFactor * config.numSpeakers, "speaker_preds_10ms");
}

void Nemotron3Models::run(std::span<const float> chunk, std::int64_t chunkLength,
                          const Nemotron3StreamingState& state, const Nemotron3Config& config,
                          Output& output) {
  Nemotron3LapTimer timer;
  fillNemotron3Input(chunk, *chunkArray_);
  fillNemotron3Input(state.spkcache, *spkcacheArray_);
  fillNemotron3Input(state.fifo, *fifoArray_);
  writeNemotron3Length(*chunkLengthArray_, chunkLength);
  writeNemotron3Length(*spkcacheLengthArray_, state.spkcacheLength);
  writeNemotron3Length(*fifoLengthArray_, state.fifoLength);
  output.inputPrepSeconds = timer.lap();
  const auto result = predict(*input_);
  output.predictSeconds = timer.lap();

  readOutputs(*result, config, output);
  Array embeddings = embsBacking_;
  if (const auto value = result->featureValue("chunk_pre_encode_embs");
      value && value->multiArrayValue()) {
    embeddings = value->multiArrayValue();
  }
  if (!embeddings) throw Nemotron3Error::inferenceFailed("Missing chunk_pre_encode_embs output");
  readFloats(*embeddings, output.chunkEmbeddings);
  checkNemotron3OutputSize(output.chunkEmbeddings, config.chunkEncFrames() * config.preEncoderDims,
                           "chunk_pre_encode_embs");
  output.chunkLength = nemotron3CeilingDivision(chunkLength, config.subsamplingFactor);
  output.readbackSeconds = timer.lap();
}

void Nemotron3Models::runSplit(std::span<const float> chunk, std::int64_t chunkLength,
                               const Nemotron3StreamingState& state, const Nemotron3Config& config,
                               Output& output) {
  if (!packedArray_ || !attnBiasArray_ || !outputMaskArray_ || !*preEncodeProjection_) {
    throw Nemotron3Error::invalidState("runSplit called on a non-split configuration");
  }
  Nemotron3LapTimer timer;
  const std::int64_t W = config.chunkEncFrames();
  const std::int64_t E = config.preEncoderDims;
  const std::int64_t P = config.packedFrames();
  const std::int64_t rowWidth = config.subsamplingFactor * config.melFeatures;
  output.chunkEmbeddings.assign(static_cast<std::size_t>(W * E), 0.0f);
  platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no,
                       static_cast<std::size_t>(W), static_cast<std::size_t>(E),
                       static_cast<std::size_t>(rowWidth), 1.0f,
                       chunk.first(static_cast<std::size_t>(W * rowWidth)), **preEncodeProjection_,
                       0.0f, output.chunkEmbeddings);
  const std::int64_t valid = nemotron3CeilingDivision(chunkLength, config.subsamplingFactor);

  MLMultiArray& packed = *packedArray_;
  const std::int64_t rowStride = packed.strides()[1];
  float* rows = packed.data<float>();
  std::memset(rows, 0, packed.storageByteCount());
  std::int64_t n = 0;
  const auto appendRows = [&](std::span<const float> source, std::int64_t count) {
    for (std::int64_t row = 0; row < count; ++row, ++n) {
      std::copy_n(source.begin() + row * E, E, rows + n * rowStride);
    }
  };
  appendRows(state.spkcache, state.spkcacheLength);
  appendRows(state.fifo, state.fifoLength);
  appendRows(output.chunkEmbeddings, std::min(valid, W));
  float* bias = attnBiasArray_->data<float>();
  float* mask = outputMaskArray_->data<float>();
  for (std::int64_t i = 0; i < P; ++i) {
    bias[i] = i < n ? 0.0f : kNemotron3PaddingBias;
    mask[i] = i < n ? 1.0f : 0.0f;
  }
  output.inputPrepSeconds = timer.lap();
  const auto result = predict(*input_);
  output.predictSeconds = timer.lap();
  readOutputs(*result, config, output);
  output.chunkLength = valid;
  output.readbackSeconds = timer.lap();
}

}  // namespace corvane
