#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
class MLFeatureProvider;
}  // namespace platform::ml

// The model calls of a synthesis pass, with the engine's errors: arrays that start as zeros,
// one prediction per call, and outputs read row by row through their strides.
namespace corvane::LuxTtsModelIo {

// Throws LuxTtsError(inferenceFailed) with stage "allocation".
std::shared_ptr<platform::ml::MLMultiArray> makeZeroArray(std::vector<std::int64_t> shape,
                                                          platform::ml::MLMultiArrayDataType type);
// Throws LuxTtsError(inferenceFailed) with the stage when the prediction fails.
std::shared_ptr<platform::ml::MLFeatureProvider> runModel(
    const std::string& stage, const platform::ml::MLModel& model,
    const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs);
// The multi-array output `name`, or null.
std::shared_ptr<platform::ml::MLMultiArray> outputArray(
    const platform::ml::MLFeatureProvider& output, const std::string& name);
// Where rows × cols float32 values of an output lie: row r starts at base + r · rowStride.
struct FloatRows {
  const float* base = nullptr;
  std::int64_t rowStride = 0;
  const float* row(std::int64_t index) const { return base + index * rowStride; }
};
// Throws LuxTtsError(inferenceFailed) with the layout when the array cannot hold them.
FloatRows floatRows(const platform::ml::MLMultiArray& array, std::int64_t rows, std::int64_t cols,
                    const std::string& stage);
// Copies rows × cols float32 values (leading dimensions at index 0) into `destination`; throws
// LuxTtsError(inferenceFailed) with the layout when the array cannot hold them.
void readFloats(const platform::ml::MLMultiArray& array, std::span<float> destination,
                std::int64_t rows, std::int64_t cols, const std::string& stage);

}  // namespace corvane::LuxTtsModelIo
