#include "app/dictation/duration_text.h"

#include "platform/text/number_text.h"

namespace sayl {

std::string durationText(platform::clock::Duration duration) {
  std::string text = platform::text::significantDigitsText(platform::clock::toSeconds(duration), 9);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text + " seconds";
}

}  // namespace sayl
