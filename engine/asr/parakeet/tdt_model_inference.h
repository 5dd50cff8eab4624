#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_prediction_options.h"

namespace corvane {

// The prediction options of one inference pass. A decode adds its own output backings to them
// for every prediction, so one value must never serve two decodes at once.
struct TdtModelInference {
  platform::ml::MLPredictionOptions predictionOptions;
};

// Copies the prediction network's "decoder" projection ([1, 640, 1] or [1, 1, 640], float32)
// into `destination` (float32 [1, 640, 1]), or into a new aligned zero-filled array when
// `destination` is null, and returns it. Throws ASRError::processingFailed naming the failed
// check.
std::shared_ptr<platform::ml::MLMultiArray> prepareDecoderStep(
    const platform::ml::MLMultiArray& projection,
    std::shared_ptr<platform::ml::MLMultiArray> destination = nullptr);

// The named output's values read by its element type into `values` (whose capacity is reused);
// false, with `values` emptied, when the output or its array is missing. The Int32 form accepts
// only int32 outputs ("Expected Int32 for <name>, got <raw type>"); the Float32 form accepts
// floating-point outputs ("Expected Float32 for <name>, got <raw type>").
bool readOptionalInt32Output(const platform::ml::MLFeatureProvider& provider, std::string_view name,
                             std::vector<int>& values);
bool readOptionalFloat32Output(const platform::ml::MLFeatureProvider& provider,
                               std::string_view name, std::vector<float>& values);

// Frames to advance for a duration bin. Throws "Duration bin index out of range: <index>".
int durationForBin(int binIndex, std::span<const int> durationBins);

// The named multi-array output, or ASRError::processingFailed(errorText).
std::shared_ptr<platform::ml::MLMultiArray> requireMultiArrayOutput(
    const platform::ml::MLFeatureProvider& provider, std::string_view name,
    std::string_view errorText);

}  // namespace corvane
