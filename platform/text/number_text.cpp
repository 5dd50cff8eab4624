#include "platform/text/number_text.h"

#include <charconv>
#include <cmath>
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

template <typename Real>
std::string shortestText(Real value, Real plainLimit) {
  if (std::isnan(value)) return "nan";  // never "-nan": the sign of a NaN means nothing
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const Real magnitude = std::abs(value);
  const bool plain = magnitude == 0 || (magnitude >= Real(0.0001) && magnitude <= plainLimit);
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific)
                       .ptr;
  std::string written(text, end);
  if (plain && written.find('.') == std::string::npos) written += ".0";
  return written;
}

}  // namespace

std::string roundTripText(double value) { return shortestText(value, 9007199254740992.0); }

std::string roundTripText(float value) { return shortestText(value, 16777216.0f); }

std::string fixedPointText(double value, int decimals) {
  return charsOf(value, std::chars_format::fixed, decimals);
}

std::string significantDigitsText(double value, int digits) {
  return charsOf(value, std::chars_format::general, digits);
}

}  // namespace platform::text
