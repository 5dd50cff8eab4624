#pragma once

#include <string_view>

namespace corvane {

// The synthesis engine families.
enum class TtsBackend {
  pocketTts,
  kokoroAne,
  styletts2,
  supertonic3,
  luxtts,
  neuTts,
  inflect,
  chatterbox,
  chatterboxNano,
  paradee,
};

namespace TtsConstants {
// The Kokoro voice the synthesis side offers when a caller names none.
inline constexpr std::string_view defaultVoice = "af_heart";
}  // namespace TtsConstants

}  // namespace corvane
