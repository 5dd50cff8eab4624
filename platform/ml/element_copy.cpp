#include "platform/ml/element_copy.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/ml/element_conversion.h"
#include "platform/ml/float16.h"

namespace platform::ml {
namespace {

struct Half {
  using Storage = std::uint16_t;
};
struct Boolean {
  using Storage = std::uint8_t;
};
template <typename T>
struct StorageOf {
  using type = T;
};
template <>
struct StorageOf<Half> {
  using type = Half::Storage;
};
template <>
struct StorageOf<Boolean> {
  using type = Boolean::Storage;
};

template <typename T>
using Storage = typename StorageOf<T>::type;

// One element from the source tag's storage to the destination tag's storage.
template <typename To, typename From>
Storage<To> convert(Storage<From> value) {
  if constexpr (std::is_same_v<To, From>) {
    return value;
  } else if constexpr (std::is_same_v<From, Half>) {
    return convert<To, float>(float16BitsToFloat(value));
  } else if constexpr (std::is_same_v<From, Boolean>) {
    return convert<To, std::int32_t>(value != 0 ? 1 : 0);
  } else if constexpr (std::is_same_v<To, Half>) {
    return floatToFloat16Bits(static_cast<float>(value));
  } else if constexpr (std::is_same_v<To, Boolean>) {
    return value != 0 ? 1 : 0;
  } else {
    return convertElement<To>(value);
  }
}

template <typename F>
void visitKind(ElementKind kind, F&& visitor) {
  switch (kind) {
    case ElementKind::float16:
      return visitor(Half{});
    case ElementKind::float32:
      return visitor(float{});
    case ElementKind::float64:
      return visitor(double{});
    case ElementKind::int32:
      return visitor(std::int32_t{});
    case ElementKind::int64:
      return visitor(std::int64_t{});
    case ElementKind::int8:
      return visitor(std::int8_t{});
    case ElementKind::uint8:
      return visitor(std::uint8_t{});
    case ElementKind::boolean:
      return visitor(Boolean{});
  }
}

template <typename To, typename From>
void copyTyped(const void* source, std::span<const std::int64_t> sourceStrides, void* destination,
               std::span<const std::int64_t> destinationStrides,
               std::span<const std::int64_t> shape) {
  const auto* in = static_cast<const Storage<From>*>(source);
  auto* out = static_cast<Storage<To>*>(destination);
  if (shape.empty()) {
    out[0] = convert<To, From>(in[0]);
    return;
  }
  for (const std::int64_t dimension : shape) {
    if (dimension == 0) return;
  }
  const std::size_t rank = shape.size();
  const std::int64_t inner = shape[rank - 1];
  const std::int64_t inStride = sourceStrides[rank - 1];
  const std::int64_t outStride = destinationStrides[rank - 1];
  std::vector<std::int64_t> index(rank - 1, 0);
  std::int64_t inOffset = 0;
  std::int64_t outOffset = 0;
  while (true) {
    for (std::int64_t i = 0; i < inner; ++i) {
      out[outOffset + i * outStride] = convert<To, From>(in[inOffset + i * inStride]);
    }
    // Odometer over the outer dimensions, last one fastest.
    std::size_t dimension = rank - 1;
    while (dimension > 0) {
      --dimension;
      ++index[dimension];
      inOffset += sourceStrides[dimension];
      outOffset += destinationStrides[dimension];
      if (index[dimension] < shape[dimension]) break;
      inOffset -= sourceStrides[dimension] * shape[dimension];
      outOffset -= destinationStrides[dimension] * shape[dimension];
      index[dimension] = 0;
      if (dimension == 0) return;
    }
    if (rank == 1) return;
  }
}

bool isPacked(std::span<const std::int64_t> strides, std::span<const std::int64_t> shape) {
  std::int64_t expected = 1;
  for (std::size_t i = shape.size(); i > 0; --i) {
    if (shape[i - 1] > 1 && strides[i - 1] != expected) return false;
    expected *= shape[i - 1];
  }
  return true;
}

}  // namespace

std::size_t elementKindSize(ElementKind kind) {
  switch (kind) {
    case ElementKind::float16:
      return 2;
    case ElementKind::float32:
    case ElementKind::int32:
      return 4;
    case ElementKind::float64:
    case ElementKind::int64:
      return 8;
    case ElementKind::int8:
    case ElementKind::uint8:
    case ElementKind::boolean:
      return 1;
  }
  return 4;
}

void copyElements(const void* source, ElementKind sourceKind,
                  std::span<const std::int64_t> sourceStrides, void* destination,
                  ElementKind destinationKind, std::span<const std::int64_t> destinationStrides,
                  std::span<const std::int64_t> shape) {
  if (sourceKind == destinationKind && isPacked(sourceStrides, shape) &&
      isPacked(destinationStrides, shape)) {
    std::int64_t count = 1;
    for (const std::int64_t dimension : shape) count *= dimension;
    std::memmove(destination, source,
                 static_cast<std::size_t>(count) * elementKindSize(sourceKind));
    return;
  }
  visitKind(sourceKind, [&](auto from) {
    visitKind(destinationKind, [&](auto to) {
      copyTyped<decltype(to), decltype(from)>(source, sourceStrides, destination,
                                              destinationStrides, shape);
    });
  });
}

}  // namespace platform::ml
