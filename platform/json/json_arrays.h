#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

// Arrays read whole, for the many readers that want a list of one kind: std::nullopt unless the
// value is an array and every element is of that kind, so a reader says in one place what it
// makes of a wrong list.
namespace platform::json {

std::optional<std::vector<std::string>> stringElements(const JsonValue& value);
// Any numbers, as asDouble() reads them.
std::optional<std::vector<double>> numberElements(const JsonValue& value);
// Integers only, as asInt() reads them.
std::optional<std::vector<std::int64_t>> integerElements(const JsonValue& value);

}  // namespace platform::json
