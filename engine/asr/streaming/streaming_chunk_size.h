#pragma once

#include <string_view>

namespace corvane {

// The three window configurations of the end-of-utterance streaming encoder, each with its own
// compiled model folder.
enum class StreamingChunkSize { ms160, ms320, ms1280 };

// The constants one configuration fixes. The 320 ms configuration reads a 630 ms window but
// advances by 320 ms, so its windows overlap; its pre-cache is also the odd one out.
struct StreamingChunkGeometry {
  std::string_view label;
  // Length of the window one encoder step consumes.
  int chunkMs;
  int chunkSamples;
  // How far the window advances after each step.
  int shiftSamples;
  // Log-mel frames of one window: (chunkSamples + 512 − 400) / 160 + 1.
  int melFrames;
  // Encoder frames decoded per step.
  int encoderFrames;
  // Mel frames held in the encoder's "pre_cache" input.
  int preCacheFrames;

  // Stream time of one decoded encoder frame, rounded half away from zero: 40 or 80 ms.
  constexpr int msPerEncoderFrame() const {
    const int numerator = shiftSamples * 1000;
    const int denominator = encoderFrames * 16000;
    return (2 * numerator + denominator) / (2 * denominator);
  }
};

constexpr StreamingChunkGeometry streamingChunkGeometry(StreamingChunkSize size) {
  switch (size) {
    case StreamingChunkSize::ms160:
      return {"160ms", 160, 2560, 1280, 17, 2, 16};
    case StreamingChunkSize::ms320:
      return {"320ms", 630, 10080, 5120, 64, 4, 9};
    case StreamingChunkSize::ms1280:
      break;
  }
  return {"1280ms", 1280, 20480, 20480, 129, 16, 16};
}

}  // namespace corvane
