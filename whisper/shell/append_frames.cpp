#include "whisper/shell/append_frames.h"

#include <algorithm>

#include "platform/audio/pcm_buffer.h"
#include "whisper/core/logging.h"

namespace larkspur {

using ferrowind::Logging;

bool appendFrames(platform::audio::PcmBuffer& destination, const platform::audio::PcmBuffer& source,
                  std::int64_t startFrame, std::uint32_t frameCount) {
  if (!(*destination.format() == *source.format())) {
    Logging::debug("Format mismatch");
    return false;
  }
  if (startFrame < 0 ||
      static_cast<std::uint64_t>(startFrame) + frameCount > source.frameLength()) {
    Logging::error("Insufficient audio in buffer");
    return false;
  }
  const std::uint32_t room = destination.frameCapacity() - destination.frameLength();
  if (frameCount > room) {
    Logging::debug("Insufficient space in buffer, reducing frame count to fit");
    frameCount = room;
  }
  const std::uint32_t at = destination.frameLength();
  // Buffers here keep one plane per channel, so every plane is copied: copying only the first
  // would leave the other channels of the new frames holding whatever was there before.
  for (std::uint32_t channel = 0; channel < destination.channelCount(); ++channel) {
    const float* from = source.channelData(channel) + startFrame;
    std::copy(from, from + frameCount, destination.channelData(channel) + at);
  }
  destination.setFrameLength(at + frameCount);
  return true;
}

}  // namespace larkspur
