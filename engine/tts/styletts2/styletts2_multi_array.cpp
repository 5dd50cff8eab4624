#include "engine/tts/styletts2/styletts2_multi_array.h"

#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::StyleTTS2MultiArray {

namespace {

void checkValueCount(std::size_t values, std::span<const std::int64_t> shape,
                     const std::string& stage) {
  if (TtsMultiArray::elementCount(shape) != static_cast<std::int64_t>(values)) {
    throw StyleTTS2Error::invalidTensorShape(
        stage, styleTTS2ShapeText(shape),
        "count=" + platform::text::integerText(static_cast<std::int64_t>(values)));
  }
}

}  // namespace

std::shared_ptr<platform::ml::MLMultiArray> float32(std::span<const float> values,
                                                    std::span<const std::int64_t> shape,
                                                    const std::string& stage) {
  checkValueCount(values.size(), shape, stage);
  return TtsMultiArray::float32(values, shape);
}

std::shared_ptr<platform::ml::MLMultiArray> int32(std::span<const std::int32_t> values,
                                                  std::span<const std::int64_t> shape,
                                                  const std::string& stage) {
  checkValueCount(values.size(), shape, stage);
  return TtsMultiArray::int32(values, shape);
}

std::vector<float> floats(const platform::ml::MLMultiArray& array) {
  return TtsMultiArray::floats(array);
}

std::vector<std::int64_t> shape(const platform::ml::MLMultiArray& array) { return array.shape(); }

}  // namespace corvane::StyleTTS2MultiArray
