#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "whisper/decoding/constants.h"
#include "whisper/shell/audio_input_config.h"

namespace platform::audio {
class AudioFileReader;
class PcmBuffer;
}  // namespace platform::audio

namespace larkspur {

// The samples of an audio file from `startTime` to `endTime` (seconds; the whole file when
// absent, the end cut to the file's length) as 16 kHz mono. The file is read at most
// `maxReadFrameSize` frames at a time, each read mixed to mono as the channel mode says and fed
// once to one streaming resampler, whose tail is flushed at the end. Throws
// ferrowind::WhisperError(loadAudioFailed) for a missing file ("Resource path does not exist "
// and the path), a file that cannot be read, and for an impossible
// range or read size, before anything is read.
std::vector<float> loadAudioAsFloatArray(
    const std::filesystem::path& path, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime = std::nullopt, std::optional<double> endTime = std::nullopt,
    std::uint32_t maxReadFrameSize = Constants::defaultAudioReadFrameSize);

// The same range as a 16 kHz mono buffer. A 16 kHz mono file is read as it is; any other is
// converted with resampleAudio, and the buffer holds 16000 × the range's seconds frames, cut
// toward zero. Logs at debug the file's and the buffer's rate, channels, frames and seconds and
// the memory in use. Throws as loadAudioAsFloatArray does, and
// ferrowind::WhisperError(loadAudioFailed) "Failed to process audio buffer" when the conversion
// gives nothing (its reason is in the log).
std::shared_ptr<platform::audio::PcmBuffer> loadAudio(
    const std::filesystem::path& path, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime = std::nullopt, std::optional<double> endTime = std::nullopt,
    std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);
// The same from a file the caller opened; its read position ends behind the range.
std::shared_ptr<platform::audio::PcmBuffer> loadAudio(
    platform::audio::AudioFileReader& file, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime = std::nullopt, std::optional<double> endTime = std::nullopt,
    std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);

// The whole file as loadAudio gives it, loaded on a thread of its own.
std::future<std::shared_ptr<platform::audio::PcmBuffer>> loadAudioAsync(
    const std::filesystem::path& path);

// `frameCount` frames of the open file from its read position (up to its end when absent or
// when fewer are left), mixed to mono as the channel mode says and converted to `sampleRate`
// and `channelCount`: read `maxReadFrameSize` frames at a time, each read fed once to one
// streaming resampler whose tail is flushed at the end. The buffer has room for sampleRate ×
// the range's seconds frames, cut toward zero (at least one). None, after an error line, when
// the format or a buffer cannot be made, a read fails or the conversion fails.
std::shared_ptr<platform::audio::PcmBuffer> resampleAudio(
    platform::audio::AudioFileReader& file, double sampleRate, std::uint32_t channelCount,
    const AudioInputConfig::ChannelMode& channelMode, std::optional<std::uint64_t> frameCount,
    std::uint32_t maxReadFrameSize);

// The whole file's samples, or the error that ended its load.
struct AudioLoadOutcome {
  std::vector<float> samples;
  std::exception_ptr error;
};
// Loads every path side by side; one outcome per path, in the order of the paths.
std::vector<AudioLoadOutcome> loadAudio(const std::vector<std::filesystem::path>& paths,
                                        const AudioInputConfig::ChannelMode& channelMode);

// Channel 0 of the buffer's frames, taken `chunkSize` frames at a time; each taken stretch of
// the buffer is cleared to zero. Throws ferrowind::WhisperError(audioProcessingFailed) for a
// chunk size below one.
std::vector<float> convertBufferToArray(platform::audio::PcmBuffer& buffer, std::int64_t chunkSize);

// One mono channel of `buffer`'s frames: the chosen channel, or the chosen channels summed and
// scaled so that the mix peaks as high as the loudest of them.
std::vector<float> mixToMono(const platform::audio::PcmBuffer& buffer,
                             const AudioInputConfig::ChannelMode& channelMode);

}  // namespace larkspur
