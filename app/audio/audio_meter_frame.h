#pragma once

#include <cstdint>

#include "app/audio/async_stream.h"

namespace sayl {

// The level of one converted buffer of a recording, for the level meter. The levels are those of
// the speech band (120 Hz to 3,600 Hz); full scale is 1.0.
struct AudioMeterFrame {
  float rms = 0;
  float peak = 0;
  // Share of the buffer's energy inside the speech band, 0 to 1.
  float speechBandShare = 0;
  // Running number of the frame within its recording, from 1.
  std::uint64_t sequence = 0;
  // Seconds of audio measured up to and including this buffer (pre-roll included).
  double timestamp = 0;

  friend bool operator==(const AudioMeterFrame&, const AudioMeterFrame&) = default;
};

// A recording's meter frames; a slow reader sees only the newest one.
using AudioMeterStream = AsyncStream<AudioMeterFrame>;

}  // namespace sayl
