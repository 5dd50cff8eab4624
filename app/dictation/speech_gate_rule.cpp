#include "app/dictation/speech_gate_rule.h"

#include <array>
#include <charconv>

namespace sayl {
namespace {

// The shortest text that reads back as the same double, always with a fraction or an exponent
// so that a whole number still reads as a number of seconds ("1.0", not "1").
std::string shortestDecimal(double value) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

bool speechGateAccepts(const SpeechDetection& detection) {
  return detection.speechChunks >= 2 || detection.maxProbability >= 0.8f;
}

bool energyFallbackAccepts(double voicedSeconds, float peakRMS, double durationSeconds) {
  return voicedSeconds > 0 || (peakRMS >= 0.004f && durationSeconds >= 0.2) ||
         (peakRMS >= 0.001f && durationSeconds >= 0.55);
}

std::string describeStrictWindow(const std::optional<SecondsRange>& window) {
  if (!window) return "none";
  return shortestDecimal(window->lower) + "-" + shortestDecimal(window->upper);
}

}  // namespace sayl
