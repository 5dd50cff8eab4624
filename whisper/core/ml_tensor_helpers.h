#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace platform::ml {
class MLMultiArray;
class MLTensor;
}  // namespace platform::ml

namespace ferrowind {

// Reads of a tensor's scalars for asynchronous callers. A tensor here holds its scalars already,
// so each read copies them on the calling thread and hands back a future that is ready; its error
// is held in the future. A type a read does not take is platform::ml::MLModelError(generic)
// "Unsupported scalar type: " and the type's name.

// The scalars of an int32 tensor, widened to 64 bits.
std::future<std::vector<std::int64_t>> toIntArray(const platform::ml::MLTensor& tensor);
// The scalars of a float32 tensor, or an int32 tensor's converted to float.
std::future<std::vector<float>> toFloatArray(const platform::ml::MLTensor& tensor);
// A new float32 or int32 array of the tensor's shape holding its scalars.
std::future<std::shared_ptr<platform::ml::MLMultiArray>> toMLMultiArray(
    const platform::ml::MLTensor& tensor);

// The same reads for callers that wait: each blocks until its read is done and throws its error.
std::vector<std::int64_t> asInt32Array(const platform::ml::MLTensor& tensor);
std::vector<float> asFloatArray(const platform::ml::MLTensor& tensor);
std::shared_ptr<platform::ml::MLMultiArray> asMLMultiArray(const platform::ml::MLTensor& tensor);

}  // namespace ferrowind
