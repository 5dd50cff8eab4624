#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// A stretch of speech in milliseconds from the start of the signal.
struct FsmnVadSegment {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  bool operator==(const FsmnVadSegment&) const = default;
};

// Turns per-frame scores (one per 10 ms; a frame with a score of at most 0.2 is speech) into
// segments by a vote over the last 20 frames: speech starts at 15 speech frames (350 ms back),
// holds while 16 remain, and ends 800 ms into silence (placed 700 ms back); no segment runs past
// 60 s.
std::vector<FsmnVadSegment> fsmnSegmentsFromScores(std::span<const float> scores);

}  // namespace corvane
