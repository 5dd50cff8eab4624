#include "whisper/decoding/kv_cache_update.h"

#include <cstring>
#include <string>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {
namespace {

using platform::ml::MLMultiArray;

void refuseCacheCopy(const std::string& what) {
  throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::decodingFailed, what);
}

// One element of the arrays' common type from a memory offset to another.
void copyElementAt(MLMultiArray& target, std::int64_t targetOffset, const MLMultiArray& source,
                   std::int64_t sourceOffset, std::size_t elementBytes) {
  std::memcpy(static_cast<char*>(target.dataPointer()) + targetOffset * elementBytes,
              static_cast<const char*>(source.dataPointer()) + sourceOffset * elementBytes,
              elementBytes);
}

}  // namespace

void updateKVCache(MLMultiArray& keyTensor, const MLMultiArray& keySlice, MLMultiArray& valueTensor,
                   const MLMultiArray& valueSlice, std::int64_t insertAtIndex) {
  if (keyTensor.shape().size() != 4 || keySlice.shape().size() != 4 ||
      valueTensor.shape() != keyTensor.shape() || valueSlice.shape() != keySlice.shape() ||
      keySlice.dataType() != keyTensor.dataType() ||
      valueSlice.dataType() != valueTensor.dataType() ||
      valueTensor.dataType() != keyTensor.dataType()) {
    refuseCacheCopy("Cache update does not match the caches");
  }
  const std::int64_t rows = keyTensor.shape()[1];
  const std::int64_t positions = keySlice.shape()[3];
  if (keySlice.shape()[1] < rows || insertAtIndex < 0 ||
      insertAtIndex + positions > keyTensor.shape()[3]) {
    refuseCacheCopy("Cache update does not fit the caches");
  }
  const std::size_t elementBytes = platform::ml::elementSize(keyTensor.dataType());
  const auto& keyStrides = keyTensor.strides();
  const auto& valueStrides = valueTensor.strides();
  const auto& sliceStrides = keySlice.strides();
  const auto& valueSliceStrides = valueSlice.strides();
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t i = 0; i < positions; ++i) {
      const std::int64_t at = insertAtIndex + i;
      copyElementAt(keyTensor, row * keyStrides[1] + at * keyStrides[3], keySlice,
                    row * sliceStrides[1] + i * sliceStrides[3], elementBytes);
      copyElementAt(valueTensor, row * valueStrides[1] + at * valueStrides[3], valueSlice,
                    row * valueSliceStrides[1] + i * valueSliceStrides[3], elementBytes);
    }
  }
}

void updateAlignmentWeights(MLMultiArray& alignmentTensor, const MLMultiArray& alignmentSlice,
                            std::int64_t insertAtIndex) {
  if (alignmentTensor.shape().size() != 2 || alignmentSlice.shape().size() != 2 ||
      alignmentSlice.dataType() != alignmentTensor.dataType()) {
    refuseCacheCopy("Alignment row does not match the alignment matrix");
  }
  const std::int64_t row = insertAtIndex + 1;
  const std::int64_t width = alignmentTensor.shape()[1];
  if (row < 0 || row >= alignmentTensor.shape()[0] || alignmentSlice.shape()[1] < width) {
    refuseCacheCopy("Alignment row does not fit the alignment matrix");
  }
  const std::size_t elementBytes = platform::ml::elementSize(alignmentTensor.dataType());
  const auto& strides = alignmentTensor.strides();
  const std::int64_t sliceStride = alignmentSlice.strides()[1];
  for (std::int64_t column = 0; column < width; ++column) {
    copyElementAt(alignmentTensor, row * strides[0] + column * strides[1], alignmentSlice,
                  column * sliceStride, elementBytes);
  }
}

}  // namespace larkspur
