#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// Any float16 or float32 multi-array as a dense row-major list of its logical elements; padded
// outer strides are honoured, the innermost dimension must be contiguous. Throws
// ChatterboxError(processingFailed) for another stride or element type.
std::vector<float> readFloats(const platform::ml::MLMultiArray& array);

// Writes `count` floats as halves to the start of a float16 array (a decode model's state
// tensor). The array's type and size are checked first, since a model whose state is smaller
// or of another type would otherwise be written past its end: ChatterboxError(processingFailed)
// naming `tensorName`, the array untouched.
void writeFloat16(platform::ml::MLMultiArray& array, const float* source, std::size_t count,
                  std::string_view tensorName);

// Writes the logical elements [first, first + count) of a float16 or float32 array (a prefill
// model's cache output) as halves to the start of a float16 array, without a copy of the whole
// source: the caches run to hundreds of megabytes. The source's layout is read as readFloats
// reads it; both arrays are checked first (ChatterboxError(processingFailed) naming
// `tensorName`, the target untouched).
void writeFloat16(platform::ml::MLMultiArray& array, const platform::ml::MLMultiArray& source,
                  std::int64_t first, std::size_t count, std::string_view tensorName);

// The name the other engines that share this helper use for it.
inline void copyFloat32ToFloat16(platform::ml::MLMultiArray& array, const float* source,
                                 std::size_t count, std::string_view tensorName) {
  writeFloat16(array, source, count, tensorName);
}

}  // namespace corvane
