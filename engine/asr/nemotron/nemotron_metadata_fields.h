#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/json/json.h"

namespace corvane {

// A "metadata.json" value as an integer when it is a number with an exact integer value within
// 64 bits (80.0 counts; 80.5, "80" and null do not).
std::optional<std::int64_t> metadataInteger(const platform::json::JsonValue& value);
// An array whose every element is such an integer, else nothing.
std::optional<std::vector<std::int64_t>> metadataIntegers(const platform::json::JsonValue& value);

}  // namespace corvane
