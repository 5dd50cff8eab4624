#include "engine/asr/parakeet/reusable_joint_input_provider.h"

#include <utility>

namespace corvane {

ReusableJointInputProvider::ReusableJointInputProvider(
    std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
    std::shared_ptr<platform::ml::MLMultiArray> decoderStep)
    : encoderStep_(std::move(encoderStep)), decoderStep_(std::move(decoderStep)) {}

std::set<std::string> ReusableJointInputProvider::featureNames() const {
  return {"encoder_step", "decoder_step"};
}

std::optional<platform::ml::MLFeatureValue> ReusableJointInputProvider::featureValue(
    std::string_view featureName) const {
  if (featureName == "encoder_step") return platform::ml::MLFeatureValue(encoderStep_);
  if (featureName == "decoder_step") return platform::ml::MLFeatureValue(decoderStep_);
  return std::nullopt;
}

}  // namespace corvane
