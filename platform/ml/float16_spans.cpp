#include "platform/ml/float16.h"

#include <algorithm>
#include <cstddef>

#include "platform/dsp/vector_ops.h"

// The bulk forms live apart from the scalar ones, which depend on nothing: readers of model files
// that convert a value at a time build without the signal layer (the fuzz harnesses do).
namespace platform::ml {

// The signal layer converts with the processor's instructions where it has them, with the same
// rounding; caches of millions of values pass through here.
void convertFloat32ToFloat16(std::span<const float> source, std::span<std::uint16_t> destination) {
  const std::size_t count = std::min(source.size(), destination.size());
  dsp::floatToHalf(source.first(count), destination.first(count));
}

void convertFloat16ToFloat32(std::span<const std::uint16_t> source, std::span<float> destination) {
  const std::size_t count = std::min(source.size(), destination.size());
  dsp::halfToFloat(source.first(count), destination.first(count));
}

}  // namespace platform::ml
