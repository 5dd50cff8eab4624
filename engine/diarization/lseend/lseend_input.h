#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/diarization/lseend/lseend_metadata.h"
#include "engine/diarization/lseend/lseend_state.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_prediction_options.h"

namespace corvane {

// The one model input of a feature session: the arrays a prediction reads and the backings it
// writes. The state's outputs are bound to the state's own arrays, so a prediction advances the
// state in place with no copy between chunks.
class LSEENDInput : public platform::ml::MLFeatureProvider {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  // A zeroed state unless one is given; array errors are thrown.
  LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state = std::nullopt);

  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

  const LSEENDState& state() const { return state_; }
  // Installs other arrays as the state and binds the outputs to them.
  void setState(LSEENDState state);
  void resetState() const { state_.reset(); }

  // Copies the mask, then the features, each only when its count matches (else
  // LSEENDError invalidInputSize, the mask already copied when the features are refused).
  // Without a count, the warm-up is the number of zeros in the mask.
  void loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                  std::optional<std::int64_t> warmupFrames);

  const Array& melFeatures() const { return melFeatures_; }
  const Array& decoderMask() const { return decoderMask_; }
  const Array& outputProbs() const { return outputProbs_; }
  const platform::ml::MLPredictionOptions& predictionOptions() const { return predictionOptions_; }
  std::int64_t warmupFrames() const { return warmupFrames_; }
  void setWarmupFrames(std::int64_t frames) { warmupFrames_ = frames; }

 private:
  void bindOutputs();

  LSEENDState state_;
  Array melFeatures_;
  Array decoderMask_;
  Array outputProbs_;
  platform::ml::MLPredictionOptions predictionOptions_;
  std::int64_t warmupFrames_ = 0;
};

// "Input size mismatch: new=" + given + " expected=" + expected.
[[noreturn]] void throwLseendSizeMismatch(std::size_t given, std::int64_t expected);

}  // namespace corvane
