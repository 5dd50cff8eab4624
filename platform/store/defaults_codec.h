#pragma once

#include "platform/json/json.h"
#include "platform/store/defaults_value.h"

namespace platform::store {

// The defaults file's JSON form of the stored values (the encoding is described in the .cpp).
json::JsonBuilder encodeDefaults(const DefaultsDictionary& values);
json::JsonBuilder encodeDefaultsValue(const DefaultsValue& value);

// Throws json::JsonError(invalidJson) naming the key whose value has no stored form.
DefaultsDictionary decodeDefaults(const json::JsonValue& root);

}  // namespace platform::store
