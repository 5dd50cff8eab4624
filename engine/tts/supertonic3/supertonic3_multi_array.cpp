#include "engine/tts/supertonic3/supertonic3_multi_array.h"

#include <string>

#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "platform/text/number_text.h"

namespace corvane::Supertonic3MultiArray {

namespace {

void checkValueCount(std::size_t values, std::span<const std::int64_t> shape, const char* stage) {
  const std::int64_t count = TtsMultiArray::elementCount(shape);
  if (count != static_cast<std::int64_t>(values)) {
    throw Supertonic3Error::invalidTensorShape(
        stage, platform::text::integerText(count) + " (shape " + supertonic3ShapeText(shape) + ")",
        platform::text::integerText(static_cast<std::int64_t>(values)));
  }
}

}  // namespace

std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(std::span<const float> values,
                                                        std::span<const std::int64_t> shape) {
  checkValueCount(values.size(), shape, "makeFloat32");
  return TtsMultiArray::float32(values, shape);
}

std::shared_ptr<platform::ml::MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                                      std::span<const std::int64_t> shape) {
  checkValueCount(values.size(), shape, "makeInt32");
  return TtsMultiArray::int32(values, shape);
}

std::vector<float> toFloatArray(const platform::ml::MLMultiArray& array) {
  return TtsMultiArray::floats(array);
}

}  // namespace corvane::Supertonic3MultiArray
