#pragma once

#include <cstdint>

namespace platform::audio {
class PcmBuffer;
}

namespace larkspur {

// Appends `frameCount` frames of `source` from `startFrame` behind the frames `destination`
// holds, every channel, cut to the room the destination has left. False, after a log line and
// with the destination unchanged, when the formats differ or the source holds no such frames.
bool appendFrames(platform::audio::PcmBuffer& destination, const platform::audio::PcmBuffer& source,
                  std::int64_t startFrame, std::uint32_t frameCount);

}  // namespace larkspur
