#include "engine/foundation/ane_memory_utils.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ml/float16.h"

namespace corvane {

namespace {

constexpr std::int64_t kAlignment = 64;
constexpr std::int64_t kRowPadding = 16;

std::string descriptionOf(ANEMemoryErrorKind kind) {
  switch (kind) {
    case ANEMemoryErrorKind::allocationFailed:
      return "Failed to allocate ANE-aligned memory.";
    case ANEMemoryErrorKind::invalidShape:
      return "The array shape does not fit the memory it views.";
    case ANEMemoryErrorKind::unsupportedDataType:
      return "The array's data type is not supported here.";
  }
  return "ANE memory error.";
}

// a × b, or none when it overflows or either is negative.
std::optional<std::int64_t> checkedProduct(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) return std::nullopt;
  if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a) return std::nullopt;
  return a * b;
}

}  // namespace

ANEMemoryError::ANEMemoryError(ANEMemoryErrorKind kind) : KindedError(kind, descriptionOf(kind)) {}

namespace ANEMemoryUtils {

Shape calculateOptimalStrides(std::span<const std::int64_t> shape) {
  const std::size_t rank = shape.size();
  if (rank == 0) return {};
  Shape strides(rank, 1);
  if (rank >= 2) {
    const std::int64_t last = shape[rank - 1];
    strides[rank - 2] = (last + kRowPadding - 1) / kRowPadding * kRowPadding;
    for (std::size_t k = rank - 2; k-- > 0;) strides[k] = strides[k + 1] * shape[k + 1];
  }
  return strides;
}

std::int64_t capacityOf(std::span<const std::int64_t> shape,
                        std::span<const std::int64_t> strides) {
  // A rank-0 array holds one element, which a view of it must find inside its source.
  if (shape.empty()) return 1;
  if (strides.empty()) return 0;
  return strides[0] * shape[0];
}

std::size_t elementSize(MLMultiArrayDataType dataType) {
  switch (dataType) {
    case MLMultiArrayDataType::float16:
      return 2;
    case MLMultiArrayDataType::float64:
      return 8;
    default:
      return 4;
  }
}

std::optional<std::int64_t> alignedByteCount(std::span<const std::int64_t> shape,
                                             MLMultiArrayDataType dataType) {
  for (const std::int64_t dimension : shape) {
    if (dimension < 0) return std::nullopt;
  }
  const Shape strides = calculateOptimalStrides(shape);
  const auto elements =
      shape.empty() ? std::optional<std::int64_t>(0) : checkedProduct(strides[0], shape[0]);
  const auto bytes =
      elements ? checkedProduct(*elements,
                                static_cast<std::int64_t>(ANEMemoryUtils::elementSize(dataType)))
               : std::nullopt;
  if (!bytes || *bytes > std::numeric_limits<std::int64_t>::max() - kAlignment) {
    return std::nullopt;
  }
  return std::max(kAlignment, (*bytes + kAlignment - 1) / kAlignment * kAlignment);
}

std::shared_ptr<MLMultiArray> createAlignedArray(std::span<const std::int64_t> shape,
                                                 MLMultiArrayDataType dataType, bool zeroFill) {
  const auto byteCount = alignedByteCount(shape, dataType);
  if (!byteCount) throw ANEMemoryError(ANEMemoryErrorKind::allocationFailed);
  const std::int64_t size = *byteCount;
  Shape strides = calculateOptimalStrides(shape);
  void* memory = std::aligned_alloc(kAlignment, static_cast<std::size_t>(size));
  if (memory == nullptr) throw ANEMemoryError(ANEMemoryErrorKind::allocationFailed);
  if (zeroFill) std::memset(memory, 0, static_cast<std::size_t>(size));
  try {
    return MLMultiArray::create(memory, Shape(shape.begin(), shape.end()), dataType,
                                std::move(strides), [](void* pointer) { std::free(pointer); });
  } catch (...) {
    std::free(memory);
    throw;
  }
}

std::shared_ptr<MLMultiArray> createZeroCopyView(
    const MLMultiArray& source, std::int64_t offset, std::span<const std::int64_t> shape,
    std::optional<std::span<const std::int64_t>> strides) {
  const Shape viewStrides =
      strides ? Shape(strides->begin(), strides->end()) : calculateOptimalStrides(shape);
  const std::int64_t width =
      static_cast<std::int64_t>(ANEMemoryUtils::elementSize(source.dataType()));
  const std::int64_t size = capacityOf(shape, viewStrides);
  const std::int64_t capacity = capacityOf(source.shape(), source.strides());
  // Written so that no sum can overflow, whatever offset a caller passes.
  if (offset < 0 || size < 0 || size > capacity || offset > capacity - size) {
    throw ANEMemoryError(ANEMemoryErrorKind::invalidShape);
  }
  void* start = static_cast<char*>(source.dataPointer()) + offset * width;
  return MLMultiArray::create(start, Shape(shape.begin(), shape.end()), source.dataType(),
                              viewStrides, {});
}

std::shared_ptr<MLMultiArray> convertToFloat16(const MLMultiArray& array) {
  if (array.dataType() != MLMultiArrayDataType::float32) {
    throw ANEMemoryError(ANEMemoryErrorKind::unsupportedDataType);
  }
  auto converted = createAlignedArray(array.shape(), MLMultiArrayDataType::float16, false);
  const auto count = static_cast<std::size_t>(array.count());
  platform::ml::convertFloat32ToFloat16(
      std::span<const float>(array.data<float>(), count),
      std::span<std::uint16_t>(converted->data<std::uint16_t>(), count));
  return converted;
}

void copyArray(const MLMultiArray& from, MLMultiArray& to) {
  const std::size_t rank = from.shape().size();
  if (from.shape() != to.shape() || from.dataType() != to.dataType() ||
      (rank > 0 && (from.strides()[rank - 1] != 1 || to.strides()[rank - 1] != 1))) {
    throw ANEMemoryError(ANEMemoryErrorKind::invalidShape);
  }
  if (rank == 0) return;
  const std::size_t width = ANEMemoryUtils::elementSize(from.dataType());
  const auto* source = static_cast<const char*>(from.dataPointer());
  auto* destination = static_cast<char*>(to.dataPointer());
  if (from.strides() == to.strides()) {
    // Only the elements themselves: a padded last row has no memory behind its padding when the
    // array is a view, so the copy ends at the last real element.
    const std::int64_t span = from.count() == 0 ? 0 : from.memoryOffset(from.count() - 1) + 1;
    std::memmove(destination, source, static_cast<std::size_t>(span) * width);
    return;
  }
  const std::int64_t rowLength = from.shape()[rank - 1];
  const std::size_t rowBytes = static_cast<std::size_t>(rowLength) * width;
  std::int64_t rows = 1;
  for (std::size_t k = 0; k + 1 < rank; ++k) rows *= from.shape()[k];
  std::vector<std::int64_t> index(rank > 1 ? rank - 1 : 0, 0);
  for (std::int64_t row = 0; row < rows; ++row) {
    std::int64_t sourceOffset = 0;
    std::int64_t destinationOffset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
      sourceOffset += index[k] * from.strides()[k];
      destinationOffset += index[k] * to.strides()[k];
    }
    std::memmove(destination + destinationOffset * static_cast<std::int64_t>(width),
                 source + sourceOffset * static_cast<std::int64_t>(width), rowBytes);
    for (std::size_t k = index.size(); k-- > 0;) {
      if (++index[k] < from.shape()[k]) break;
      index[k] = 0;
    }
  }
}

}  // namespace ANEMemoryUtils

void prefetch(const platform::ml::MLMultiArray& array) {
  if (array.count() == 0) return;
  volatile double sink = array.value(0);
  sink = array.value(array.count() - 1);
  (void)sink;
}

}  // namespace corvane
