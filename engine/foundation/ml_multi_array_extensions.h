#pragma once

#include "platform/ml/ml_multi_array.h"

namespace corvane {

// Sets every element to `value`: one pass over the raw storage when the array is packed (a zero
// clears the bytes), element by element otherwise.
void fill(platform::ml::MLMultiArray& array, double value);

// Copies every element of `source` into `destination`: one memory move when types, shapes and
// strides agree and the array is packed, otherwise element by element with conversion through
// the number value. Throws std::invalid_argument when the source holds fewer elements than the
// destination.
void copyContents(platform::ml::MLMultiArray& destination,
                  const platform::ml::MLMultiArray& source);

}  // namespace corvane
