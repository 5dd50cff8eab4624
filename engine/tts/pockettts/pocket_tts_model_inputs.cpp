#include "engine/tts/pockettts/pocket_tts_model_inputs.h"

#include <algorithm>
#include <limits>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> latentShapedArray(std::span<const float> values,
                                                std::vector<std::int64_t> shape) {
  constexpr std::size_t latentDim = PocketTtsConstants::latentDim;
  if (values.size() < latentDim) {
    throw PocketTTSError::processingFailed(
        "latent holds " + platform::text::integerText(static_cast<std::int64_t>(values.size())) +
        " values, expected " + platform::text::integerText(PocketTtsConstants::latentDim));
  }
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32);
  std::copy_n(values.begin(), latentDim, array->data<float>());
  return array;
}

}  // namespace

const AppLogger& synthesizerLogger() {
  static const AppLogger logger("PocketTtsSynthesizer");
  return logger;
}

std::vector<std::vector<float>> embedTextTokens(std::span<const int> ids,
                                                const PocketTtsConstantsBundle& constants) {
  std::vector<std::vector<float>> rows;
  if (ids.empty()) return rows;
  constexpr std::size_t width = PocketTtsConstants::conditioningDim;
  const auto rowCount = static_cast<std::int64_t>(constants.textEmbedTable.size() / width);
  if (rowCount == 0) {
    throw PocketTTSError::processingFailed("PocketTTS text embedding table has no rows");
  }
  rows.reserve(ids.size());
  for (const int id : ids) {
    std::int64_t row = id;
    if (id < 0 || id >= rowCount) {
      synthesizerLogger().warning("Token ID " + platform::text::integerText(id) +
                                  " out of range [0, " + platform::text::integerText(rowCount) +
                                  "), clamping");
      row = std::clamp<std::int64_t>(id, 0, rowCount - 1);
    }
    const auto start = constants.textEmbedTable.begin() + row * static_cast<std::int64_t>(width);
    rows.emplace_back(start, start + static_cast<std::int64_t>(width));
  }
  return rows;
}

std::shared_ptr<MLMultiArray> makeLatentInput(std::span<const float> values) {
  return latentShapedArray(values, {1, 1, PocketTtsConstants::latentDim});
}

std::shared_ptr<MLMultiArray> makeNaNLatentInput() {
  return MLMultiArray::create({1, 1, PocketTtsConstants::latentDim}, MLMultiArrayDataType::float32,
                              std::numeric_limits<double>::quiet_NaN());
}

std::shared_ptr<MLMultiArray> makeBosEmbeddingArray(std::span<const float> values) {
  return latentShapedArray(values, {PocketTtsConstants::latentDim});
}

}  // namespace corvane::PocketTtsSynthesizer
