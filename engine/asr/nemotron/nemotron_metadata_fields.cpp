#include "engine/asr/nemotron/nemotron_metadata_fields.h"

#include <cmath>

namespace corvane {

std::optional<std::int64_t> metadataInteger(const platform::json::JsonValue& value) {
  if (value.isInteger()) return value.asInt();
  const std::optional<double> number = value.asDouble();
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (*number < -9223372036854775808.0 || *number >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<std::vector<std::int64_t>> metadataIntegers(const platform::json::JsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  std::vector<std::int64_t> integers;
  integers.reserve(value.size());
  for (const platform::json::JsonValue& element : value.elements()) {
    const std::optional<std::int64_t> integer = metadataInteger(element);
    if (!integer) return std::nullopt;
    integers.push_back(*integer);
  }
  return integers;
}

}  // namespace corvane
