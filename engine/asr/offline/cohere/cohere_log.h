#pragma once

#include <charconv>
#include <string>

#include "engine/foundation/app_logger.h"

namespace corvane {

// The Cohere recognizer's logger, category "CoherePipeline"; only loading writes to it.
const AppLogger& cohereLog();

// A count or index in messages, independent of the user's locale.
inline std::string cohereDecimal(long long value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

}  // namespace corvane
