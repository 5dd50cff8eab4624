#include "engine/asr/streaming/unified_models.h"

#include <exception>
#include <utility>

#include "engine/asr/streaming/unified_config.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/model_names.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;

MLModelConfiguration unifiedAuxiliaryModelConfiguration() {
  MLModelConfiguration configuration;
  configuration.computeUnits = MLComputeUnits::cpuOnly;
  return configuration;
}

MLModelConfiguration unifiedEncoderConfiguration(const MLModelConfiguration& requested,
                                                 UnifiedEncoderPrecision precision) {
  if (precision == UnifiedEncoderPrecision::int8 && requested.computeUnits == MLComputeUnits::all) {
    MLModelConfiguration narrowed;
    narrowed.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    return narrowed;
  }
  return requested;
}

std::shared_ptr<platform::ml::MLModel> loadUnifiedEncoder(const std::filesystem::path& file,
                                                          const MLModelConfiguration& configuration,
                                                          UnifiedEncoderPrecision precision,
                                                          const AppLogger& logger) {
  try {
    return platform::ml::MLModel::load(file, configuration);
  } catch (const std::exception& error) {
    if (precision == UnifiedEncoderPrecision::int8) {
      logger.error(
          std::string("int8 unified encoder failed to load. On some machines it cannot build an "
                      "execution plan on any compute unit even from an intact download — retry "
                      "with encoderPrecision: .fp16. Underlying error: ") +
          error.what());
    }
    throw;
  }
}

std::set<std::string> unifiedStreamingRequiredFiles(const UnifiedConfig& config,
                                                    UnifiedEncoderPrecision precision) {
  return {ModelNames::ParakeetUnified::streamingEncoderFile(precision, config.variantName()),
          std::string(ModelNames::ParakeetUnified::decoderFile),
          std::string(ModelNames::ParakeetUnified::jointDecisionFile),
          std::string(ModelNames::ParakeetUnified::vocabularyFile)};
}

std::shared_ptr<MLMultiArray> unifiedOutputArray(const platform::ml::MLFeatureProvider& result,
                                                 std::string_view name) {
  const std::optional<MLFeatureValue> value = result.featureValue(name);
  if (!value || !value->multiArrayValue() || value->multiArrayValue()->count() < 1) return nullptr;
  return value->multiArrayValue();
}

namespace {

std::optional<MLFeatureValue> unifiedFeatureValueOf(const std::shared_ptr<MLMultiArray>& array) {
  if (!array) return std::nullopt;
  return MLFeatureValue(array);
}

}  // namespace

UnifiedEncoderFeatureProvider::UnifiedEncoderFeatureProvider(
    std::shared_ptr<MLMultiArray> mel, std::shared_ptr<MLMultiArray> melLength)
    : mel_(std::move(mel)), melLength_(std::move(melLength)) {}

std::set<std::string> UnifiedEncoderFeatureProvider::featureNames() const {
  return {"mel", "mel_length"};
}

std::optional<MLFeatureValue> UnifiedEncoderFeatureProvider::featureValue(
    std::string_view featureName) const {
  if (featureName == "mel") return unifiedFeatureValueOf(mel_);
  if (featureName == "mel_length") return unifiedFeatureValueOf(melLength_);
  return std::nullopt;
}

UnifiedDecoderFeatureProvider::UnifiedDecoderFeatureProvider(
    std::shared_ptr<MLMultiArray> hIn, std::shared_ptr<MLMultiArray> cIn,
    std::shared_ptr<MLMultiArray> targets, std::shared_ptr<MLMultiArray> targetLength)
    : hIn_(std::move(hIn)),
      cIn_(std::move(cIn)),
      targets_(std::move(targets)),
      targetLength_(std::move(targetLength)) {}

std::set<std::string> UnifiedDecoderFeatureProvider::featureNames() const {
  return {"targets", "target_length", "h_in", "c_in"};
}

std::optional<MLFeatureValue> UnifiedDecoderFeatureProvider::featureValue(
    std::string_view featureName) const {
  if (featureName == "targets") return unifiedFeatureValueOf(targets_);
  if (featureName == "target_length") return unifiedFeatureValueOf(targetLength_);
  if (featureName == "h_in") return unifiedFeatureValueOf(hIn_);
  if (featureName == "c_in") return unifiedFeatureValueOf(cIn_);
  return std::nullopt;
}

UnifiedJointDecisionFeatureProvider::UnifiedJointDecisionFeatureProvider(
    std::shared_ptr<MLMultiArray> encoderStep, std::shared_ptr<MLMultiArray> decoderStep)
    : encoderStep_(std::move(encoderStep)), decoderStep_(std::move(decoderStep)) {}

std::set<std::string> UnifiedJointDecisionFeatureProvider::featureNames() const {
  return {"encoder_step", "decoder_step"};
}

std::optional<MLFeatureValue> UnifiedJointDecisionFeatureProvider::featureValue(
    std::string_view featureName) const {
  if (featureName == "encoder_step") return unifiedFeatureValueOf(encoderStep_);
  if (featureName == "decoder_step") return unifiedFeatureValueOf(decoderStep_);
  return std::nullopt;
}

}  // namespace corvane
