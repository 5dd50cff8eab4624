#pragma once

#include <cstdint>
#include <optional>

#include "engine/asr/streaming/unified_config.h"

namespace corvane {

// One window to encode, on the stream's absolute sample timeline.
struct UnifiedStreamingWindow {
  std::int64_t startSample = 0;  // a multiple of frameSamples
  std::int64_t endSample = 0;    // exclusive
  std::int64_t startFrame = 0;   // startSample / frameSamples
  // Look-ahead frames at the end that this window leaves to the next one.
  int rightContextFrames = 0;
  // The window that reaches the end of the audio at finish time.
  bool isFinalFlush = false;

  bool operator==(const UnifiedStreamingWindow&) const = default;
};

// Plans the windows of a cache-less encoder: each new chunk is encoded with up to a window of
// left context before it and its look-ahead after it. `decodedFrames` is kept by the recognizer,
// which advances it only once a window's frames are decoded; `finalFlushEmitted` likewise is set
// by the recognizer once the final flush has been decoded, so a failed flush can be run again.
struct UnifiedStreamingWindower {
  UnifiedConfig config;
  std::int64_t consumedSamples = 0;
  std::int64_t decodedFrames = 0;
  bool finalFlushEmitted = false;

  // The next window for `availableSamples` received so far, or none: while not final, only a
  // whole chunk (the first with its look-ahead) makes a window; at finish the rest of the audio
  // makes the final flush.
  std::optional<UnifiedStreamingWindow> nextWindow(std::int64_t availableSamples, bool isFinal);
  void reset();
};

}  // namespace corvane
