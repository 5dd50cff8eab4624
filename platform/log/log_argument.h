#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform::log {

// One value handed to a log call. Strings are held by view: an argument lives only for the
// duration of the call that formats it.
class LogArgument {
 public:
  using Value = std::variant<std::int64_t, std::uint64_t, double, bool, std::string_view>;

  LogArgument(bool value) : value_(value) {}
  template <std::signed_integral T>
  LogArgument(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) LogArgument(T value)
      : value_(static_cast<std::uint64_t>(value)) {}
  LogArgument(double value) : value_(value) {}
  LogArgument(const char* value) : value_(value == nullptr ? "(null)" : std::string_view(value)) {}
  LogArgument(std::string_view value) : value_(value) {}
  LogArgument(const std::string& value) : value_(std::string_view(value)) {}
  // A string made on the spot (say, by a path's conversion) would be gone before it is
  // formatted; convert such values where the call is made.
  LogArgument(std::string&&) = delete;

  const Value& value() const { return value_; }

 private:
  Value value_;
};

}  // namespace platform::log
