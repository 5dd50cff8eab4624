#pragma once

#include "platform/error/error.h"

namespace platform::store {

// Errors of the persistent stores: `open` when a store cannot be opened or is not a store we
// can read, `failed` when a statement or a save does not go through.
enum class StoreErrorKind { open, failed };

class StoreError : public KindedError<StoreErrorKind> {
 public:
  using KindedError::KindedError;
};

}  // namespace platform::store
