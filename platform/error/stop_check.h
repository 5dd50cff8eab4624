#pragma once

#include <stop_token>

#include "platform/error/error.h"

namespace platform {

// Ends a long computation between its steps once its caller has asked it to stop.
inline void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

}  // namespace platform
