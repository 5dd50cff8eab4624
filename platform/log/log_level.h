#pragma once

#include <optional>
#include <string_view>

namespace platform::log {

// Ordered from the most verbose to the most severe; `notice` is the unified log's default level.
enum class Level { debug, info, notice, error, fault };

constexpr std::string_view levelName(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::notice:
      return "notice";
    case Level::error:
      return "error";
    case Level::fault:
      return "fault";
  }
  return "notice";
}

// The level named `name` (as levelName spells it, any case), or nothing.
std::optional<Level> parseLevel(std::string_view name);

}  // namespace platform::log
