#include "platform/store/lenient_reads.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace platform::store {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowercase) {
  return std::equal(text.begin(), text.end(), lowercase.begin(), lowercase.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Decided on the digits, so that an integer too long for int64 still counts.
bool isNonZeroInteger(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return text.find_first_not_of('0') != std::string_view::npos;
}

template <typename Number>
std::optional<Number> parseWhole(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Truncates toward zero as a C cast does; NaN is 0 and out-of-range values saturate instead of
// being undefined.
std::int64_t saturatingInteger(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

bool lenientBool(const DefaultsValue* value) {
  if (value == nullptr) return false;
  if (const auto* boolean = std::get_if<bool>(&value->storage)) return *boolean;
  if (const auto* integer = std::get_if<std::int64_t>(&value->storage)) return *integer != 0;
  if (const auto* real = std::get_if<double>(&value->storage)) return *real != 0;
  if (const auto* text = std::get_if<std::string>(&value->storage)) {
    const std::string_view word = trimmed(*text);
    return equalsIgnoringAsciiCase(word, "yes") || equalsIgnoringAsciiCase(word, "true") ||
           isNonZeroInteger(word);
  }
  return false;
}

double lenientDouble(const DefaultsValue* value) {
  if (value == nullptr) return 0;
  if (const auto* boolean = std::get_if<bool>(&value->storage)) return *boolean ? 1 : 0;
  if (const auto* integer = std::get_if<std::int64_t>(&value->storage)) {
    return static_cast<double>(*integer);
  }
  if (const auto* real = std::get_if<double>(&value->storage)) return *real;
  if (const auto* text = std::get_if<std::string>(&value->storage)) {
    return parseWhole<double>(*text).value_or(0);
  }
  return 0;
}

std::int64_t lenientInteger(const DefaultsValue* value) {
  if (value == nullptr) return 0;
  if (const auto* boolean = std::get_if<bool>(&value->storage)) return *boolean ? 1 : 0;
  if (const auto* integer = std::get_if<std::int64_t>(&value->storage)) return *integer;
  if (const auto* real = std::get_if<double>(&value->storage)) return saturatingInteger(*real);
  if (const auto* text = std::get_if<std::string>(&value->storage)) {
    // An integer text is taken exactly; only other numbers go through double.
    if (const auto integer = parseWhole<std::int64_t>(*text)) return *integer;
    if (const auto real = parseWhole<double>(*text)) return saturatingInteger(*real);
  }
  return 0;
}

std::optional<std::string> lenientString(const DefaultsValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&value->storage)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value->storage)) {
    return std::to_string(*integer);
  }
  if (const auto* real = std::get_if<double>(&value->storage)) {
    // The shortest text that reads back as the same double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    return std::string(buffer, result.ptr);
  }
  return std::nullopt;
}

std::optional<DefaultsData> lenientData(const DefaultsValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* data = std::get_if<DefaultsData>(&value->storage)) return *data;
  if (const auto* text = std::get_if<std::string>(&value->storage)) {
    return DefaultsData(text->begin(), text->end());
  }
  return std::nullopt;
}

}  // namespace platform::store
