#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/store/defaults_value.h"

// The typed reads of the user defaults, which accept a stored value of a neighbouring kind the
// way settings files written by hand or by older versions hold them. Each takes the stored value,
// or nullptr when the key is absent.
namespace platform::store {

bool lenientBool(const DefaultsValue* value);
double lenientDouble(const DefaultsValue* value);
std::int64_t lenientInteger(const DefaultsValue* value);
std::optional<std::string> lenientString(const DefaultsValue* value);
std::optional<DefaultsData> lenientData(const DefaultsValue* value);

}  // namespace platform::store
