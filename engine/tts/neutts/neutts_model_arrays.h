#pragma once

#include <vector>

namespace platform::ml {
class MLMultiArray;
class MLState;
}  // namespace platform::ml

namespace corvane {

// A float16 or float32 array's elements as floats, in row-major order whatever its strides.
// Throws NeuTtsSynthesisError::missingOutput("unexpected dataType " + the raw type) for any
// other element type.
std::vector<float> floatArray(const platform::ml::MLMultiArray& array);

// Fills the decode state's 28 key tensors "kv_k_<i>" and value tensors "kv_v_<i>" with the
// layer blocks of the prefill caches (block i: values i × 1,048,576 onwards, row-major), as half
// precision. The caches are read by their declared element type (float16 or float32) and
// strides. Throws NeuTtsSynthesisError::missingOutput naming the cache when it is of another
// type or holds fewer than 28 blocks, or naming the state tensor when it is not a float16
// tensor of at least one block; the state's own errors pass unchanged.
void loadKvCache(platform::ml::MLState& state, const platform::ml::MLMultiArray& keys,
                 const platform::ml::MLMultiArray& values);

}  // namespace corvane
