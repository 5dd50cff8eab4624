#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {
class MLMultiArray;
}

// Arrays for the Kokoro stage models from plain lists and back, by bulk copies and one-pass
// precision conversions where the layout allows. The aligned family puts the data in its own
// 64-byte-aligned, zero-filled buffer with spare room after it (what the Neural Engine stages
// take); the plain family lets the runtime allocate. Values must fill their shape.
namespace corvane::KokoroAneMultiArray {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::span<const std::int64_t>;

std::shared_ptr<MLMultiArray> makeAligned(Shape shape, MLMultiArrayDataType type);
std::shared_ptr<MLMultiArray> makeInt32(Shape shape, std::span<const std::int32_t> values);
std::shared_ptr<MLMultiArray> makeFloat16(Shape shape, std::span<const float> values);
std::shared_ptr<MLMultiArray> makeFloat32(Shape shape, std::span<const float> values);
bool isContiguous(const MLMultiArray& array);
void copyElementwise(const MLMultiArray& source, MLMultiArray& destination, std::int64_t count);
std::shared_ptr<MLMultiArray> convertToFloat16(Shape shape, const MLMultiArray& source);
std::shared_ptr<MLMultiArray> convertToFloat32(Shape shape, const MLMultiArray& source);
std::vector<float> floats(const MLMultiArray& array);

std::shared_ptr<MLMultiArray> makeInt32Plain(Shape shape, std::span<const std::int32_t> values);
std::shared_ptr<MLMultiArray> makeFloat16Plain(Shape shape, std::span<const float> values);
std::shared_ptr<MLMultiArray> makeFloat32Plain(Shape shape, std::span<const float> values);
bool isContiguousPlain(const MLMultiArray& array);
void copyElementwisePlain(const MLMultiArray& source, MLMultiArray& destination,
                          std::int64_t count);
std::shared_ptr<MLMultiArray> convertToFloat32Plain(Shape shape, const MLMultiArray& source);
std::shared_ptr<MLMultiArray> convertToFloat16Plain(Shape shape, const MLMultiArray& source);
std::vector<float> floatsPlain(const MLMultiArray& array);

}  // namespace corvane::KokoroAneMultiArray
