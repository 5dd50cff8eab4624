#include "platform/net/content_range.h"

#include <charconv>
#include <system_error>

namespace platform::net {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number that takes the front of `text`, which moves past it.
std::optional<std::int64_t> leadingNumber(std::string_view& text) {
  if (text.empty() || !isDigit(text.front())) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool consume(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes";
  if (value.size() <= kUnit.size()) return std::nullopt;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if ((value[i] | 0x20) != kUnit[i]) return std::nullopt;
  }
  value.remove_prefix(kUnit.size());
  if (value.front() != ' ' && value.front() != '\t') return std::nullopt;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);

  ContentRange range;
  const auto first = leadingNumber(value);
  if (!first || !consume(value, '-')) return std::nullopt;
  const auto last = leadingNumber(value);
  if (!last || *last < *first || !consume(value, '/')) return std::nullopt;
  range.first = *first;
  range.last = *last;
  if (value == "*") return range;
  range.completeLength = leadingNumber(value);
  if (!range.completeLength || !value.empty() || *range.completeLength <= *last) {
    return std::nullopt;
  }
  return range;
}

}  // namespace platform::net
