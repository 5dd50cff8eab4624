#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/store/defaults_value.h"

namespace platform::store {

// Standard base64 with padding, the form raw data takes in the defaults file.
std::string base64Encode(const DefaultsData& data);
// None when `text` is not padded standard base64.
std::optional<DefaultsData> base64Decode(std::string_view text);

}  // namespace platform::store
