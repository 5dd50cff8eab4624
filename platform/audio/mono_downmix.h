#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/pcm_buffer.h"

namespace platform::audio {

// The average of the channels of each valid frame, written to `mono` (at least frameLength()
// samples long). One channel is copied as it is.
void downmixToMono(const PcmBuffer& input, std::span<float> mono);
std::vector<float> downmixToMono(const PcmBuffer& input);

}  // namespace platform::audio
