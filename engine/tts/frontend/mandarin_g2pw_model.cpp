#include "engine/tts/frontend/mandarin_g2pw_model.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "engine/tts/frontend/tts_multi_array.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::string g2pwShapeText(std::span<const std::int64_t> shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += platform::text::integerText(shape[i]);
  }
  return text + "]";
}

}  // namespace

MandarinG2pwModel::MandarinG2pwModel(std::shared_ptr<platform::ml::MLModel> model,
                                     MandarinBertTokenizer tokenizer,
                                     MandarinPolyphoneCatalog catalog, std::size_t maxLength)
    : model_(std::move(model)),
      tokenizer_(std::move(tokenizer)),
      catalog_(std::move(catalog)),
      maxLength_(maxLength) {}

std::shared_ptr<platform::ml::MLMultiArray> MandarinG2pwModel::makeInt32Array(
    std::span<const std::int32_t> values, std::span<const std::int64_t> shape) {
  const std::int64_t expected = TtsMultiArray::elementCount(shape);
  if (expected != static_cast<std::int64_t>(values.size())) {
    throw InferenceError(InferenceErrorKind::shapeMismatch,
                         "g2pW shape mismatch: expected " + platform::text::integerText(expected) +
                             " elements for shape " + g2pwShapeText(shape) + ", got " +
                             platform::text::integerText(static_cast<std::int64_t>(values.size())));
  }
  return TtsMultiArray::int32(values, shape);
}

std::vector<float> MandarinG2pwModel::floatValues(const platform::ml::MLMultiArray& array) {
  return TtsMultiArray::floats(array);
}

std::vector<float> MandarinG2pwModel::infer(const std::vector<std::int32_t>& inputIds,
                                            const std::vector<std::int32_t>& attentionMask,
                                            const std::vector<std::int32_t>& tokenTypeIds,
                                            std::int64_t targetPosition) {
  if (targetPosition < std::numeric_limits<std::int32_t>::min() ||
      targetPosition > std::numeric_limits<std::int32_t>::max()) {
    throw std::invalid_argument("The target position does not fit the model's input.");
  }
  const std::int64_t length = static_cast<std::int64_t>(inputIds.size());
  const std::vector<std::int64_t> window{1, length};
  const std::vector<std::int64_t> single{1};
  const std::vector<std::int32_t> target{static_cast<std::int32_t>(targetPosition)};
  const platform::ml::MLDictionaryFeatureProvider inputs(
      std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>{
          {"input_ids", makeInt32Array(inputIds, window)},
          {"attention_mask", makeInt32Array(attentionMask, window)},
          {"token_type_ids", makeInt32Array(tokenTypeIds, window)},
          {"target_position", makeInt32Array(target, single)}});
  const auto outputs = model_->prediction(inputs);
  const auto logits = outputs->featureValue("logits");
  if (!logits || logits->type() != platform::ml::MLFeatureType::multiArray ||
      !logits->multiArrayValue()) {
    throw InferenceError(InferenceErrorKind::missingOutput,
                         "g2pW model output 'logits' is missing");
  }
  return floatValues(*logits->multiArrayValue());
}

std::map<std::size_t, std::string> MandarinG2pwModel::predict(
    const std::vector<std::string>& characters, const std::vector<std::int64_t>& positions) {
  const std::lock_guard lock(mutex_);
  std::map<std::size_t, std::string> chosen;
  if (positions.empty()) return chosen;
  const auto encoded = tokenizer_.encode(characters, maxLength_);
  for (const std::int64_t position : positions) {
    if (position < 0 || position >= static_cast<std::int64_t>(characters.size()) ||
        position >= static_cast<std::int64_t>(encoded.tokenPositionForChar.size())) {
      continue;
    }
    const auto p = static_cast<std::size_t>(position);
    const auto candidates = catalog_.candidates(characters[p]);
    if (!candidates || candidates->empty()) continue;
    const std::vector<float> scores =
        infer(encoded.inputIds, encoded.attentionMask, encoded.tokenTypeIds,
              static_cast<std::int64_t>(encoded.tokenPositionForChar[p]));
    int best = candidates->front();
    float bestScore = -std::numeric_limits<float>::infinity();
    for (const int candidate : *candidates) {
      if (candidate >= 0 && static_cast<std::size_t>(candidate) < scores.size() &&
          scores[static_cast<std::size_t>(candidate)] > bestScore) {
        best = candidate;
        bestScore = scores[static_cast<std::size_t>(candidate)];
      }
    }
    if (const auto label = catalog_.label(best)) chosen[p] = *label;
  }
  return chosen;
}

}  // namespace corvane
