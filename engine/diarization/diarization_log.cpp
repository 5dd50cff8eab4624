#include "engine/diarization/diarization_log.h"

#include <charconv>
#include <cmath>

namespace corvane {

const AppLogger& diarizationLog() {
  static const AppLogger logger("Diarization");
  return logger;
}

const AppLogger& speakerManagerLog() {
  static const AppLogger logger("SpeakerManager");
  return logger;
}

std::string diarizationFloatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  std::string text(digits, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace corvane
