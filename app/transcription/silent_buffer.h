#pragma once

#include <memory>

#include "platform/audio/pcm_buffer.h"

namespace sayl {

// `seconds` of silence as 16 kHz mono float samples (1.5 s gives 24000 frames), every frame
// valid. Null when no buffer results (no frames).
std::shared_ptr<platform::audio::PcmBuffer> makeSilentBuffer(double seconds);

}  // namespace sayl
