#pragma once

#include <cstdint>
#include <memory>

namespace platform::audio {
class AudioConverter;
class PcmBuffer;
}  // namespace platform::audio

namespace larkspur {

// The buffer's frames through `converter`, whose resampler keeps its state from call to call:
// chunks of one stream handed over in turn convert as the stream would in one piece, and what
// the resampler still holds comes out with the next chunk. The result has room for the frames
// at the new rate, rounded to a whole number (halves to even, at least one; logged at debug);
// what does not fit stays in the converter too. Throws
// ferrowind::WhisperError(audioProcessingFailed) when the buffer is not in the converter's input
// format or is too long for one buffer, when no buffer can be made ("Failed to create converted
// buffer", also for an empty buffer), and when the conversion fails ("Error converting audio: "
// and the reason).
std::shared_ptr<platform::audio::PcmBuffer> resampleBuffer(
    const platform::audio::PcmBuffer& buffer, platform::audio::AudioConverter& converter);

// The whole buffer at `sampleRate` with `channelCount` channels (one channel is mixed down by
// averaging, more are copies of one), its resampler's tail included. None, after an error line,
// when the format or converter cannot be made or the conversion fails.
std::shared_ptr<platform::audio::PcmBuffer> resampleAudio(const platform::audio::PcmBuffer& buffer,
                                                          double sampleRate,
                                                          std::uint32_t channelCount);

}  // namespace larkspur
