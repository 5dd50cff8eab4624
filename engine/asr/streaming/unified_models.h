#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/models/engine_variants.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class AppLogger;
struct UnifiedConfig;

// The prediction network and the joint decision model run on the CPU alone.
platform::ml::MLModelConfiguration unifiedAuxiliaryModelConfiguration();
// The recognizer's configuration, except that an int8 encoder asked to run on every compute unit
// is kept off the GPU.
platform::ml::MLModelConfiguration unifiedEncoderConfiguration(
    const platform::ml::MLModelConfiguration& requested, UnifiedEncoderPrecision precision);
// Loads an encoder file; a failing int8 encoder logs how to get past it before its error is
// rethrown. No other precision is tried.
std::shared_ptr<platform::ml::MLModel> loadUnifiedEncoder(
    const std::filesystem::path& file, const platform::ml::MLModelConfiguration& configuration,
    UnifiedEncoderPrecision precision, const AppLogger& logger);
// The streaming encoder of `config`'s geometry, the prediction network, the joint decision model
// and the vocabulary: what a live recognizer needs from its folder.
std::set<std::string> unifiedStreamingRequiredFiles(const UnifiedConfig& config,
                                                    UnifiedEncoderPrecision precision);

// The output `name` of a prediction when it is an array with at least one element, else null.
std::shared_ptr<platform::ml::MLMultiArray> unifiedOutputArray(
    const platform::ml::MLFeatureProvider& result, std::string_view name);

// The encoder's inputs "mel" and "mel_length".
class UnifiedEncoderFeatureProvider : public platform::ml::MLFeatureProvider {
 public:
  UnifiedEncoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> mel,
                                std::shared_ptr<platform::ml::MLMultiArray> melLength);
  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

 private:
  std::shared_ptr<platform::ml::MLMultiArray> mel_;
  std::shared_ptr<platform::ml::MLMultiArray> melLength_;
};

// The prediction network's inputs "targets", "target_length", "h_in" and "c_in".
class UnifiedDecoderFeatureProvider : public platform::ml::MLFeatureProvider {
 public:
  UnifiedDecoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> hIn,
                                std::shared_ptr<platform::ml::MLMultiArray> cIn,
                                std::shared_ptr<platform::ml::MLMultiArray> targets,
                                std::shared_ptr<platform::ml::MLMultiArray> targetLength);
  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

 private:
  std::shared_ptr<platform::ml::MLMultiArray> hIn_;
  std::shared_ptr<platform::ml::MLMultiArray> cIn_;
  std::shared_ptr<platform::ml::MLMultiArray> targets_;
  std::shared_ptr<platform::ml::MLMultiArray> targetLength_;
};

// The joint decision model's inputs "encoder_step" and "decoder_step".
class UnifiedJointDecisionFeatureProvider : public platform::ml::MLFeatureProvider {
 public:
  UnifiedJointDecisionFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                                      std::shared_ptr<platform::ml::MLMultiArray> decoderStep);
  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

 private:
  std::shared_ptr<platform::ml::MLMultiArray> encoderStep_;
  std::shared_ptr<platform::ml::MLMultiArray> decoderStep_;
};

}  // namespace corvane
