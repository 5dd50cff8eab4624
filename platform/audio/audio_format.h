#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

// A format of audio in memory: 32-bit float samples, one plane per channel (non-interleaved).
// Formats are shared objects: a buffer keeps the one it was made with, and code that caches a
// format may compare by object (same pointer) before comparing by value.
struct AudioFormat {
  double sampleRate = 0;
  std::uint32_t channelCount = 0;

  bool isValid() const { return sampleRate > 0 && channelCount > 0; }
  // For logs, e.g. "2 ch, 48000 Hz, Float32, non-interleaved".
  std::string description() const;

  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

using FormatRef = std::shared_ptr<const AudioFormat>;

// Null when the rate is not above 0 or there are no channels.
FormatRef makeFormat(double sampleRate, std::uint32_t channelCount);

}  // namespace platform::audio
