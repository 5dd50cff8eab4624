#include "engine/asr/streaming/round_trip_text.h"

#include <charconv>
#include <string_view>

namespace corvane {

namespace {

std::string withWholeNumberPoint(std::string text) {
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

template <typename Number>
std::string shortestText(Number value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return withWholeNumberPoint(std::string(buffer, end));
}

}  // namespace

std::string roundTripText(double value) { return shortestText(value); }
std::string roundTripText(float value) { return shortestText(value); }

}  // namespace corvane
