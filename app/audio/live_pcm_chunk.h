#pragma once

#include <memory>
#include <span>

#include "app/audio/async_stream.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {

// One converted buffer of a live recording, the very buffer that was written to the recording
// file: 16 kHz, mono, 32-bit float. Receivers share it and only read it.
struct LivePCMChunk {
  std::shared_ptr<const platform::audio::PcmBuffer> buffer;

  // The valid samples of the first channel.
  std::span<const float> samples() const {
    return buffer ? buffer->samples(0) : std::span<const float>();
  }
};

// A live recording's chunks, in recording order; nothing is dropped while the reader lags.
using LivePCMStream = AsyncStream<LivePCMChunk>;

}  // namespace sayl
