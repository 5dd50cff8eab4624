#include "app/dictation/duration_text.h"

#include <cstdio>

namespace sayl {

std::string durationText(platform::clock::Duration duration) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.9g", platform::clock::toSeconds(duration));
  std::string text(digits);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text + " seconds";
}

}  // namespace sayl
