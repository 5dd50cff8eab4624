#pragma once

#include <memory>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// The joint network's input for a whole decode: the same two arrays on every step, rewritten in
// place by the decoder, so no feature dictionary is built per step.
class ReusableJointInputProvider : public platform::ml::MLFeatureProvider {
 public:
  ReusableJointInputProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                             std::shared_ptr<platform::ml::MLMultiArray> decoderStep);

  const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep() const { return encoderStep_; }
  const std::shared_ptr<platform::ml::MLMultiArray>& decoderStep() const { return decoderStep_; }

  // {"encoder_step", "decoder_step"}.
  std::set<std::string> featureNames() const override;
  // A value wrapping the array itself, so it shows what the caller last wrote.
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

 private:
  std::shared_ptr<platform::ml::MLMultiArray> encoderStep_;
  std::shared_ptr<platform::ml::MLMultiArray> decoderStep_;
};

}  // namespace corvane
