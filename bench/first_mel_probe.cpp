// Prints how long a fresh process takes from nothing to the log-mel features of one second of
// audio: what the first dictation of a session pays for the front end, the transform's plan
// included. Run by engine_foundation_bench's BM_FirstMelOfAProcess.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/foundation/audio_mel_spectrogram.h"

int main() {
  std::vector<float> second(16000);
  for (std::size_t i = 0; i < second.size(); ++i) {
    second[i] = 0.3f * std::sin(0.13f * static_cast<float>(i));
  }
  const auto start = std::chrono::steady_clock::now();
  corvane::AudioMelSpectrogram mel;
  const auto features = mel.computeFlat(second);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  if (features.frameCount <= 0) return 1;
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, elapsed.count());
  std::printf("first_mel_ms=%.*s\n", static_cast<int>(end.ptr - text), text);
  return 0;
}
