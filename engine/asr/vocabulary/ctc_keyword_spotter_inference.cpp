#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "engine/asr/vocabulary/ctc_keyword_spotter.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/shape_text.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> audioInput(const platform::ml::MLModel& mel,
                                         std::span<const float> samples, int count) {
  const platform::ml::MLFeatureDescription* declared = mel.modelDescription().input("audio");
  const auto* constraint = declared != nullptr && declared->multiArrayConstraint
                               ? &*declared->multiArrayConstraint
                               : nullptr;
  const bool twoDimensional = constraint != nullptr && constraint->shape.size() == 2;
  const MLMultiArrayDataType type =
      constraint != nullptr && constraint->dataType == MLMultiArrayDataType::float16
          ? MLMultiArrayDataType::float16
          : MLMultiArrayDataType::float32;
  const std::int64_t window = CtcKeywordSpotter::maxModelSamples;
  // New arrays are zero-filled, so the tail past the samples holds silence.
  auto audio = MLMultiArray::create(
      twoDimensional ? std::vector<std::int64_t>{1, window} : std::vector<std::int64_t>{window},
      type);
  for (int i = 0; i < count; ++i) {
    const std::int64_t index[] = {0, i};
    if (twoDimensional) {
      audio->setValue(index, samples[static_cast<std::size_t>(i)]);
    } else {
      audio->setValue(i, samples[static_cast<std::size_t>(i)]);
    }
  }
  return audio;
}

// The two lines that show what audio a window gives the models.
std::pair<std::string, std::string> audioInputLines(std::span<const float> samples) {
  using platform::text::fixedPointText;
  double absoluteMaximum = 0;
  double sum = 0;
  for (const float sample : samples) {
    absoluteMaximum = std::max(absoluteMaximum, static_cast<double>(std::abs(sample)));
    sum += sample;
  }
  const double mean = samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
  std::string middle;
  for (std::size_t i = samples.size() / 2; i < std::min(samples.size(), samples.size() / 2 + 5);
       ++i) {
    middle += (middle.empty() ? "" : ", ") + fixedPointText(samples[i], 4);
  }
  return {"  Audio input: count=" + platform::text::integerText(samples.size()) + "/" +
              platform::text::integerText(CtcKeywordSpotter::maxModelSamples) + ", abs_max=" +
              fixedPointText(absoluteMaximum, 4) + ", mean=" + fixedPointText(mean, 6),
          "  mid_5=[" + middle + "]"};
}

std::shared_ptr<MLMultiArray> int32Scalar(std::int32_t value) {
  return MLMultiArray::create({1}, MLMultiArrayDataType::int32, value);
}

std::shared_ptr<MLMultiArray> outputArray(const platform::ml::MLFeatureProvider& output,
                                          std::string_view name) {
  const std::optional<platform::ml::MLFeatureValue> value = output.featureValue(name);
  if (!value || value->type() != platform::ml::MLFeatureType::multiArray) return nullptr;
  return value->multiArrayValue();
}

}  // namespace

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbs(
    std::span<const float> samples) const {
  // CTC models that were never loaded cannot score, and the session reports no result for that.
  if (!models_.melSpectrogram || !models_.encoder) throw ASRError::notInitialized();
  const int count = static_cast<int>(std::min<std::size_t>(maxModelSamples, samples.size()));
  const platform::ml::MLModel& mel = *models_.melSpectrogram;
  if (debugMode_) {
    const auto [input, middle] = audioInputLines(samples.first(static_cast<std::size_t>(count)));
    debugLine(input);
    debugLine(middle);
  }
  const auto melOutput = mel.prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"audio", audioInput(mel, samples, count)}, {"audio_length", int32Scalar(count)}}));

  const std::shared_ptr<MLMultiArray> features = outputArray(*melOutput, "melspectrogram_features");
  if (!features) {
    throw ASRError::processingFailed(
        "Missing melspectrogram_features from CTC MelSpectrogram model");
  }
  const auto& featureShape = features->shape();
  std::optional<std::int64_t> length;
  if (const auto melLength = outputArray(*melOutput, "mel_length");
      melLength && melLength->count() > 0) {
    length = static_cast<std::int64_t>(melLength->value(0));
  } else if (!featureShape.empty()) {
    length = featureShape.back();
  }
  if (featureShape.size() == 4) length = featureShape[2];
  debugLine("Mel features shape: " + platform::ml::shapeText(featureShape) + ", mel_length: " +
            (length ? platform::text::integerText(*length) : std::string("nil")));
  if (!length || *length < 1) {
    throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");
  }

  std::map<std::string, std::shared_ptr<MLMultiArray>> encoderInputs = {
      {"melspectrogram_features", features},
      {"mel_length", int32Scalar(static_cast<std::int32_t>(*length))}};
  try {
    encoderInputs.emplace("input_1",
                          MLMultiArray::create({1, 1, 1, 1}, MLMultiArrayDataType::float16, 1.0));
  } catch (const std::exception&) {
    // The encoder runs without it.
  }
  const auto encoderOutput =
      models_.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(encoderInputs));

  const std::shared_ptr<MLMultiArray> logits = outputArray(*encoderOutput, "ctc_head_raw_output");
  const std::shared_ptr<MLMultiArray> probabilities =
      outputArray(*encoderOutput, "ctc_head_output");
  const bool rawLogits = logits != nullptr;
  const std::shared_ptr<MLMultiArray> scores = rawLogits ? logits : probabilities;
  if (!scores) {
    throw ASRError::processingFailed(
        "Missing CTC head output from encoder model (expected ctc_head_raw_output or "
        "ctc_head_output)");
  }
  const auto& shape = scores->shape();
  debugLine(std::string("CTC outputs available: ctc_head_raw_output=") +
            (logits ? "true" : "false") +
            ", ctc_head_output=" + (probabilities ? "true" : "false"));
  debugLine("CTC raw output shape: " + platform::ml::shapeText(shape));
  debugLine(rawLogits ? "Using output: ctc_head_raw_output (raw logits)"
                      : "Using output: ctc_head_output (post-softmax)");
  if (shape.size() != 3 && shape.size() != 4) {
    throw ASRError::processingFailed("Unexpected CTC output rank: " +
                                     platform::ml::shapeText(shape));
  }
  const bool frameMajor = shape.size() == 3;
  const std::int64_t frames = frameMajor ? shape[1] : shape[3];
  const std::int64_t values = frameMajor ? shape[2] : shape[1];

  LogProbRows rows;
  if (frames >= 1 && values >= 1) {
    rows.reserve(static_cast<std::size_t>(frames));
    std::vector<float> row(static_cast<std::size_t>(values));
    for (std::int64_t t = 0; t < frames; ++t) {
      for (std::int64_t v = 0; v < values; ++v) {
        const std::int64_t frameMajorIndex[] = {0, t, v};
        const std::int64_t tokenMajorIndex[] = {0, v, 0, t};
        float x = static_cast<float>(frameMajor ? scores->value(frameMajorIndex)
                                                : scores->value(tokenMajorIndex));
        // The post-softmax output holds probabilities: their logarithm is the row, which a
        // log-softmax of the probabilities themselves would flatten.
        if (!rawLogits) x = std::log(std::max(x, FLT_MIN));
        row[static_cast<std::size_t>(v)] = x;
      }
      rows.push_back(row);
    }
    rows = applyLogSoftmax(std::move(rows), blankId_, temperature_, blankBias_);
  }

  const std::size_t untrimmed = rows.size();
  rows = trimToValidFrames(std::move(rows), count);
  debugLine("Log-probs: " + platform::text::integerText(rows.size()) +
            " frames (total: " + platform::text::integerText(untrimmed) + "), vocab size: " +
            platform::text::integerText(rows.empty() ? 0 : rows.front().size()));
  const double frameDuration =
      rows.empty() ? 0.0
                   : static_cast<double>(count) / static_cast<double>(rows.size()) / sampleRate;
  const int kept = static_cast<int>(rows.size());
  return {std::move(rows), frameDuration, kept, count};
}

}  // namespace corvane
