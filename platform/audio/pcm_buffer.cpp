#include "platform/audio/pcm_buffer.h"

#include <algorithm>
#include <stdexcept>

namespace platform::audio {

std::shared_ptr<PcmBuffer> PcmBuffer::make(FormatRef format, std::uint32_t frameCapacity) {
  if (!format || !format->isValid() || frameCapacity == 0) return nullptr;
  return std::make_shared<PcmBuffer>(std::move(format), frameCapacity);
}

PcmBuffer::PcmBuffer(FormatRef format, std::uint32_t frameCapacity)
    : format_(std::move(format)), frameCapacity_(frameCapacity) {
  if (!format_ || !format_->isValid()) throw std::invalid_argument("PcmBuffer needs a format");
  samples_.resize(static_cast<std::size_t>(frameCapacity_) * format_->channelCount);
}

void PcmBuffer::setFrameLength(std::uint32_t frames) {
  frameLength_ = std::min(frames, frameCapacity_);
}

std::uint32_t PcmBuffer::appendInterleaved(const float* frames, std::uint32_t frameCount) {
  const std::uint32_t taken = std::min(frameCount, frameCapacity_ - frameLength_);
  const std::uint32_t channels = channelCount();
  for (std::uint32_t c = 0; c < channels; ++c) {
    float* plane = channelData(c) + frameLength_;
    for (std::uint32_t i = 0; i < taken; ++i) plane[i] = frames[i * channels + c];
  }
  frameLength_ += taken;
  return taken;
}

}  // namespace platform::audio
