#include "platform/text/number_text.h"

#include <charconv>
#include <system_error>

namespace platform::text {

namespace {

// std::to_chars never consults a locale; the buffer grows for the rare long text (1e300 in
// fixed notation).
std::string charsOf(double value, std::chars_format format, int precision) {
  std::string text(32, '\0');
  for (;;) {
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    if (error == std::errc()) {
      text.resize(static_cast<std::size_t>(end - text.data()));
      return text;
    }
    text.resize(text.size() * 4);
  }
}

}  // namespace

std::string fixedPointText(double value, int decimals) {
  return charsOf(value, std::chars_format::fixed, decimals);
}

std::string significantDigitsText(double value, int digits) {
  return charsOf(value, std::chars_format::general, digits);
}

}  // namespace platform::text
