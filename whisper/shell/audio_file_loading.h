#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "whisper/decoding/constants.h"
#include "whisper/shell/audio_input_config.h"

namespace platform::audio {
class PcmBuffer;
}

namespace larkspur {

// The samples of an audio file from `startTime` to `endTime` (seconds; the whole file when
// absent, the end cut to the file's length) as 16 kHz mono. The file is read at most
// `maxReadFrameSize` frames at a time, each read mixed to mono as the channel mode says and fed
// once to one streaming resampler, whose tail is flushed at the end. Throws
// ferrowind::WhisperError(loadAudioFailed) for a file that cannot be read, and for an impossible
// range or read size, before anything is read.
std::vector<float> loadAudioAsFloatArray(
    const std::filesystem::path& path, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime = std::nullopt, std::optional<double> endTime = std::nullopt,
    std::uint32_t maxReadFrameSize = Constants::defaultAudioReadFrameSize);

// One mono channel of `buffer`'s frames: the chosen channel, or the chosen channels summed and
// scaled so that the mix peaks as high as the loudest of them.
std::vector<float> mixToMono(const platform::audio::PcmBuffer& buffer,
                             const AudioInputConfig::ChannelMode& channelMode);

}  // namespace larkspur
