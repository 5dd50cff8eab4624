#pragma once

#include "platform/error/error.h"

namespace platform::ml {

// The model runtime's error. `generic`: a model or array operation failed; `featureType`: an
// input is missing or does not fit its description; `io`: a model folder cannot be read or is
// not a model; `customLayer`: the model asks for operators this runtime refuses to load.
enum class MLModelErrorKind { generic, featureType, io, customLayer };

class MLModelError : public KindedError<MLModelErrorKind> {
 public:
  using KindedError::KindedError;
};

}  // namespace platform::ml
