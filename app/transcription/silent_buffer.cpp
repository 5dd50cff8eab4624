#include "app/transcription/silent_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/audio/audio_format.h"

namespace sayl {

std::shared_ptr<platform::audio::PcmBuffer> makeSilentBuffer(double seconds) {
  constexpr double sampleRate = 16000;
  if (!(seconds > 0)) return nullptr;
  const double frames = std::floor(seconds * sampleRate);
  if (frames < 1 || frames > static_cast<double>(UINT32_MAX)) return nullptr;
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(sampleRate, 1),
                                                 static_cast<std::uint32_t>(frames));
  if (!buffer) return nullptr;
  buffer->setFrameLength(buffer->frameCapacity());
  std::fill_n(buffer->channelData(0), buffer->frameLength(), 0.0f);
  return buffer;
}

}  // namespace sayl
