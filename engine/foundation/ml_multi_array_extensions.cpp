#include "engine/foundation/ml_multi_array_extensions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/foundation/ane_memory_utils.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

bool isDense(const MLMultiArray& array) {
  return array.storageByteCount() ==
         static_cast<std::size_t>(array.count()) * ANEMemoryUtils::elementSize(array.dataType());
}

template <typename T>
void fillWith(MLMultiArray& array, T value) {
  T* data = array.data<T>();
  std::fill(data, data + array.count(), value);
}

}  // namespace

void fill(MLMultiArray& array, double value) {
  if (isDense(array)) {
    if (value == 0) {
      std::memset(array.dataPointer(), 0, array.storageByteCount());
      return;
    }
    switch (array.dataType()) {
      case MLMultiArrayDataType::int32:
        fillWith(array, static_cast<std::int32_t>(value));
        return;
      case MLMultiArrayDataType::float64:
        fillWith(array, value);
        return;
      case MLMultiArrayDataType::float32:
        fillWith(array, static_cast<float>(value));
        return;
      default:
        break;
    }
  }
  for (std::int64_t i = 0; i < array.count(); ++i) array.setValue(i, value);
}

void copyContents(MLMultiArray& destination, const MLMultiArray& source) {
  if (source.count() < destination.count()) {
    throw std::invalid_argument("copyContents: the source holds " + std::to_string(source.count()) +
                                " elements, the destination " +
                                std::to_string(destination.count()));
  }
  if (source.dataType() == destination.dataType() && source.shape() == destination.shape() &&
      source.strides() == destination.strides() &&
      static_cast<std::size_t>(source.count()) * ANEMemoryUtils::elementSize(source.dataType()) ==
          destination.storageByteCount()) {
    std::memmove(destination.dataPointer(), source.dataPointer(), destination.storageByteCount());
    return;
  }
  const std::int64_t count = destination.count();
  std::vector<double> values(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = source.value(i);
  for (std::int64_t i = 0; i < count; ++i)
    destination.setValue(i, values[static_cast<std::size_t>(i)]);
}

}  // namespace corvane
