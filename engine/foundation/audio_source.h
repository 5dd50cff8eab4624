#pragma once

#include <string_view>

namespace corvane {

// Where live audio comes from.
enum class AudioSource { microphone, system };

// "microphone" or "system".
constexpr std::string_view caseName(AudioSource source) {
  return source == AudioSource::microphone ? "microphone" : "system";
}

}  // namespace corvane
