#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit identifier. Its text form is the canonical 36 characters (8-4-4-4-12 hexadecimal
// digits) in upper case; reading accepts either case.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A random (version 4) identifier.
  static Uuid random();
  static std::optional<Uuid> fromString(std::string_view text);

  std::string uuidString() const;

  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace platform
