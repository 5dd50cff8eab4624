#pragma once

namespace corvane {

// One token of the chunked path, placed on the encoder frames of the whole recording.
struct ChunkToken {
  static constexpr double secondsPerFrame = 0.08;

  int token = 0;
  int timestamp = 0;  // encoder frame (80 ms) counted from the start of the recording
  float confidence = 0;
  int duration = 0;  // frames, as the duration head predicted; may be 0

  double startSeconds() const { return timestamp * secondsPerFrame; }

  bool operator==(const ChunkToken&) const = default;
};

}  // namespace corvane
