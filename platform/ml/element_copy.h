#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {

// Element types on either side of a copy: the multi-array types plus what model graphs hold
// (64-bit integers, bytes and booleans).
enum class ElementKind { float16, float32, float64, int32, int64, int8, uint8, boolean };

constexpr ElementKind elementKindOf(MLMultiArrayDataType type) {
  switch (type) {
    case MLMultiArrayDataType::float16:
      return ElementKind::float16;
    case MLMultiArrayDataType::float32:
      return ElementKind::float32;
    case MLMultiArrayDataType::float64:
      return ElementKind::float64;
    case MLMultiArrayDataType::int32:
      return ElementKind::int32;
    case MLMultiArrayDataType::int8:
      return ElementKind::int8;
  }
  return ElementKind::float32;
}

std::size_t elementKindSize(ElementKind kind);

// Copies every element of `shape` from one strided layout to another, converting the element
// type (integers saturate, see convertElement; booleans read as 0 or 1). One block copy when
// types and packed layouts agree; otherwise one pass with the innermost dimension as the inner
// loop. A rank-0 shape is one element.
void copyElements(const void* source, ElementKind sourceKind,
                  std::span<const std::int64_t> sourceStrides, void* destination,
                  ElementKind destinationKind, std::span<const std::int64_t> destinationStrides,
                  std::span<const std::int64_t> shape);

}  // namespace platform::ml
