#include "app/dictation/silence_hallucination.h"

#include <unicode/uchar.h>

#include <string>

#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

// The first scalar of a character decides its kind, as the text steps read characters.
bool isNumber(std::string_view character) {
  return (U_GET_GC_MASK(platform::text::firstScalar(character)) & U_GC_N_MASK) != 0;
}

}  // namespace

bool isSilenceHallucination(std::string_view text) {
  const std::string lowered = platform::text::lowercased(text);
  std::size_t letters = 0;
  bool onlyHumming = true;
  for (const std::string_view character : platform::text::graphemes(lowered)) {
    if (isNumber(character)) return false;
    if (!platform::text::isLetter(character)) continue;
    ++letters;
    if (character != "m" && character != "h") onlyHumming = false;
  }
  if (letters == 0) return true;
  if (letters == 1) return false;
  return onlyHumming;
}

}  // namespace sayl
