#include "whisper/decoding/audio_processing.h"

#include "whisper/decoding/audio_window.h"

namespace larkspur {

MultiArray AudioProcessor::padOrTrim(std::span<const float> samples, std::int64_t startAt,
                                     std::int64_t length) const {
  return padOrTrimAudio(samples, startAt, length);
}

}  // namespace larkspur
