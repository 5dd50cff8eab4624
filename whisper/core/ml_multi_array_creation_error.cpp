#include "whisper/core/ml_multi_array_creation_error.h"

namespace ferrowind {

namespace {

std::string descriptionOf(MLMultiArrayCreationErrorKind kind) {
  switch (kind) {
    case MLMultiArrayCreationErrorKind::pixelBufferFailed:
      return "Failed to create the row-aligned half-precision buffer for MLMultiArray";
  }
  return "Failed to create MLMultiArray";
}

}  // namespace

MLMultiArrayCreationError::MLMultiArrayCreationError(MLMultiArrayCreationErrorKind kind)
    : KindedError(kind, descriptionOf(kind)) {}

}  // namespace ferrowind
