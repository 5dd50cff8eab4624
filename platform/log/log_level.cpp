#include "platform/log/log_level.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform::log {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<Level> parseLevel(std::string_view name) {
  constexpr std::array levels{Level::debug, Level::info, Level::notice, Level::error, Level::fault};
  for (const Level level : levels) {
    if (equalsIgnoringCase(name, levelName(level))) return level;
  }
  return std::nullopt;
}

}  // namespace platform::log
