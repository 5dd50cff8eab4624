#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/audio_format.h"

namespace platform::audio {

// Audio samples in memory: `frameCapacity` frames of storage per channel, of which the first
// `frameLength` hold audio. Channels are separate planes of 32-bit floats.
class PcmBuffer {
 public:
  // Null when the format is missing or invalid, or the capacity is 0.
  static std::shared_ptr<PcmBuffer> make(FormatRef format, std::uint32_t frameCapacity);

  PcmBuffer(FormatRef format, std::uint32_t frameCapacity);

  const FormatRef& format() const { return format_; }
  double sampleRate() const { return format_->sampleRate; }
  std::uint32_t channelCount() const { return format_->channelCount; }
  std::uint32_t frameCapacity() const { return frameCapacity_; }
  std::uint32_t frameLength() const { return frameLength_; }
  // Clamped to the capacity.
  void setFrameLength(std::uint32_t frames);

  // The whole capacity of one channel; the first frameLength() samples are the audio.
  float* channelData(std::uint32_t channel) { return &samples_[channel * frameCapacity_]; }
  const float* channelData(std::uint32_t channel) const {
    return &samples_[channel * frameCapacity_];
  }
  // The valid samples of one channel.
  std::span<const float> samples(std::uint32_t channel) const {
    return {channelData(channel), frameLength_};
  }

  // Appends interleaved frames (channelCount() samples each) up to the capacity; returns the
  // number of frames taken.
  std::uint32_t appendInterleaved(const float* frames, std::uint32_t frameCount);
  // Seconds of audio held.
  double duration() const { return frameLength_ / format_->sampleRate; }

 private:
  FormatRef format_;
  std::uint32_t frameCapacity_;
  std::uint32_t frameLength_ = 0;
  std::vector<float> samples_;
};

}  // namespace platform::audio
