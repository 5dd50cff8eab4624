#pragma once

#include <vector>

#include "tools/engine/say/say_options.h"

// One engine's speech: mono samples at the engine's rate.
struct SaySpeech {
  std::vector<float> samples;
  int sampleRate = 24000;
};

// Speaks the options' text with any engine but Kokoro (which writes its own WAV file). Throws
// the engine's errors, or std::invalid_argument for a voice, language or variant it lacks.
SaySpeech speakWithEngine(const SayOptions& options);
