#pragma once

#include "platform/error/error.h"

namespace ferrowind {

enum class MLMultiArrayCreationErrorKind { pixelBufferFailed };

// A half-precision array whose row-aligned buffer cannot be made: its shape has no dimension to
// lay rows along, a negative dimension, or a size beyond memory.
class MLMultiArrayCreationError : public platform::KindedError<MLMultiArrayCreationErrorKind> {
 public:
  explicit MLMultiArrayCreationError(MLMultiArrayCreationErrorKind kind);
};

}  // namespace ferrowind
