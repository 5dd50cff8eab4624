#include "engine/tts/frontend/french_phonology.h"

namespace corvane::FrenchPhonology {

std::string stripStress(std::string_view phonemes) {
  static constexpr std::string_view primary = "\u02C8";
  static constexpr std::string_view secondary = "\u02CC";
  std::string stripped;
  stripped.reserve(phonemes.size());
  for (std::size_t at = 0; at < phonemes.size();) {
    const std::string_view rest = phonemes.substr(at);
    if (rest.starts_with(primary) || rest.starts_with(secondary)) {
      at += primary.size();
      continue;
    }
    stripped += phonemes[at++];
  }
  return stripped;
}

}  // namespace corvane::FrenchPhonology
