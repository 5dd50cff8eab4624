#pragma once

#include <string_view>

namespace platform::log {

// Every service of the application logs under its bundle identifier.
inline constexpr std::string_view kAppSubsystem = "app.sayl.Sayl";

}  // namespace platform::log
