#include "engine/tts/paradee/paradee_synthesizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>

#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/paradee/paradee_constants.h"
#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/paradee_noise.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/shape_text.h"
#include "platform/text/number_text.h"

namespace corvane::ParadeeSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kParadeeMinTokens = 3;
constexpr std::int64_t kParadeeMaxTokens = ParadeeConstants::maxPhonemeLength + 2;

// Any failure of the runtime, building the provider included, is the prediction's failure.
std::shared_ptr<platform::ml::MLFeatureProvider> predictParadee(
    const platform::ml::MLModel& model,
    std::map<std::string, std::shared_ptr<MLMultiArray>> inputs) {
  try {
    const platform::ml::MLDictionaryFeatureProvider provider(inputs);
    return model.prediction(provider);
  } catch (const std::exception& error) {
    throw ParadeeError::predictionFailed(error.what());
  }
}

std::string paradeeShapeMismatch(const std::string& name, const MLMultiArray& array,
                                 std::int64_t rows, std::int64_t columns) {
  return "output '" + name + "' has shape " + platform::ml::shapeText(array.shape()) +
         ", expected " + platform::text::integerText(rows) + "\u00D7" +
         platform::text::integerText(columns);
}

}  // namespace

std::string speedText(float speed) {
  if (std::isnan(speed)) return "nan";
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, speed).ptr;
  std::string text(digits, end);
  // A whole number keeps a fraction part, so 0 reads "0.0" as a float should.
  if (std::isfinite(speed) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::vector<float> readMatrix(const platform::ml::MLFeatureProvider& result,
                              const std::string& name, std::int64_t rows, std::int64_t columns) {
  const auto feature = result.featureValue(name);
  const std::shared_ptr<MLMultiArray> array = feature ? feature->multiArrayValue() : nullptr;
  if (!array) throw ParadeeError::predictionFailed("missing output '" + name + "'");
  if (array->dataType() != MLMultiArrayDataType::float32) {
    throw ParadeeError::predictionFailed("output '" + name + "' is not float32");
  }
  const auto& shape = array->shape();
  const auto& strides = array->strides();
  if (shape.empty() || shape.back() != columns || array->count() != rows * columns) {
    throw ParadeeError::predictionFailed(paradeeShapeMismatch(name, *array, rows, columns));
  }
  const std::int64_t columnStride = strides.back();
  const std::int64_t rowStride = strides.size() > 1 ? strides[strides.size() - 2] : 0;
  // The rows are read at multiples of one stride whatever the leading dimensions are: strides
  // that would lead outside the array's storage are refused rather than followed.
  const auto storageElements = static_cast<std::int64_t>(array->storageByteCount() / sizeof(float));
  const std::int64_t lastOffset = (rows - 1) * rowStride + (columns - 1) * columnStride;
  if (rows > 0 && columns > 0 &&
      (columnStride < 0 || rowStride < 0 || lastOffset >= storageElements)) {
    throw ParadeeError::predictionFailed(paradeeShapeMismatch(name, *array, rows, columns));
  }
  std::vector<float> matrix(static_cast<std::size_t>(rows * columns));
  const float* data = array->data<float>();
  float* out = matrix.data();
  for (std::int64_t row = 0; row < rows; ++row) {
    const float* source = data + row * rowStride;
    if (columnStride == 1) {
      out = std::copy(source, source + columns, out);
    } else {
      for (std::int64_t column = 0; column < columns; ++column) {
        *out++ = source[column * columnStride];
      }
    }
  }
  return matrix;
}

std::vector<std::int64_t> framesFromDurations(std::span<const float> durations, float speed) {
  // 2^63 is a float exactly; a rounded quotient below it fits a 64-bit integer.
  constexpr float kParadeeInt64Limit = 0x1.0p63F;
  std::vector<std::int64_t> frames;
  frames.reserve(durations.size());
  std::int64_t total = 0;
  for (std::size_t token = 0; token < durations.size(); ++token) {
    const float duration = durations[token];
    if (!std::isfinite(duration)) {
      throw ParadeeError::predictionFailed("output 'duration' holds a non-finite value at token " +
                                           platform::text::integerText(token));
    }
    // Rounded half to even (the default rounding mode), then at least one frame.
    const float rounded = std::nearbyint(duration / speed);
    std::int64_t count = std::numeric_limits<std::int64_t>::max();
    if (rounded < 2) {
      count = 1;
    } else if (rounded < kParadeeInt64Limit) {
      count = static_cast<std::int64_t>(rounded);
    }
    total = count > std::numeric_limits<std::int64_t>::max() - total
                ? std::numeric_limits<std::int64_t>::max()
                : total + count;
    frames.push_back(count);
  }
  if (total > ParadeeConstants::maxFrames) {
    throw ParadeeError::durationOverflow(total, ParadeeConstants::maxFrames);
  }
  return frames;
}

void expandColumns(std::span<const float> matrix, std::int64_t rows,
                   std::span<const std::int64_t> durations, std::span<float> destination) {
  const auto columns = static_cast<std::int64_t>(durations.size());
  float* out = destination.data();
  for (std::int64_t row = 0; row < rows; ++row) {
    const float* source = matrix.data() + row * columns;
    for (std::int64_t column = 0; column < columns; ++column) {
      out = std::fill_n(out, durations[static_cast<std::size_t>(column)], source[column]);
    }
  }
}

std::vector<float> synthesizeChunk(std::span<const std::int32_t> tokenIds, std::uint64_t noiseSeed,
                                   const platform::ml::MLModel& textModel,
                                   const platform::ml::MLModel& acousticModel, float speed) {
  const auto count = static_cast<std::int64_t>(tokenIds.size());
  if (count < kParadeeMinTokens || count > kParadeeMaxTokens) {
    throw ParadeeError::inputProcessingFailed(
        "token count " + platform::text::integerText(count) + " out of range (" +
        platform::text::integerText(kParadeeMinTokens) + "..." +
        platform::text::integerText(kParadeeMaxTokens) + ")");
  }
  if (!(speed > 0)) {
    throw ParadeeError::inputProcessingFailed("speed must be > 0, got " + speedText(speed));
  }

  const std::vector<std::int64_t> idsShape{1, count};
  const auto text =
      predictParadee(textModel, {{"input_ids", TtsMultiArray::int32(tokenIds, idsShape)}});
  const std::vector<float> durations = readMatrix(*text, "duration", 1, count);
  const std::vector<float> prosody =
      readMatrix(*text, "d", ParadeeConstants::prosodyChannels, count);
  const std::vector<float> textFeatures =
      readMatrix(*text, "asr_tok", ParadeeConstants::textChannels, count);

  const std::vector<std::int64_t> frames = framesFromDurations(durations, speed);
  std::int64_t totalFrames = 0;
  for (const std::int64_t frame : frames) totalFrames += frame;
  const std::int64_t samples = totalFrames * ParadeeConstants::samplesPerFrame;

  // The features and the noise are written straight into the arrays the model reads.
  auto en = MLMultiArray::create({1, ParadeeConstants::prosodyChannels, totalFrames},
                                 MLMultiArrayDataType::float32);
  expandColumns(prosody, ParadeeConstants::prosodyChannels, frames,
                {en->data<float>(), static_cast<std::size_t>(en->count())});
  auto asr = MLMultiArray::create({1, ParadeeConstants::textChannels, totalFrames},
                                  MLMultiArrayDataType::float32);
  expandColumns(textFeatures, ParadeeConstants::textChannels, frames,
                {asr->data<float>(), static_cast<std::size_t>(asr->count())});
  auto noise = MLMultiArray::create({1, 1, samples}, MLMultiArrayDataType::float32);
  ParadeeNoise::fill(noiseSeed, {noise->data<float>(), static_cast<std::size_t>(samples)});

  const auto acoustic = predictParadee(
      acousticModel, {{"en", std::move(en)}, {"asr", std::move(asr)}, {"noise", std::move(noise)}});
  return readMatrix(*acoustic, "audio", 1, samples);
}

}  // namespace corvane::ParadeeSynthesizer
