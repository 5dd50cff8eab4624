#include "whisper/shell/audio_file_loading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <thread>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/text/number_text.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"
#include "whisper/shell/append_frames.h"

namespace larkspur {

namespace fs = std::filesystem;
using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

namespace {

constexpr double whisperSampleRate = 16000;

[[noreturn]] void refuseLoad(const std::string& message) {
  throw WhisperError(WhisperErrorKind::loadAudioFailed, message);
}

float peakMagnitude(std::span<const float> samples) {
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::abs(sample));
  return peak;
}

}  // namespace

std::vector<float> mixToMono(const platform::audio::PcmBuffer& buffer,
                             const AudioInputConfig::ChannelMode& channelMode) {
  const std::uint32_t channels = buffer.channelCount();
  const std::uint32_t frames = buffer.frameLength();
  const auto channel = [&](std::uint32_t index) {
    return std::span<const float>(buffer.channelData(index), frames);
  };
  const auto copyOf = [&](std::uint32_t index) {
    const auto samples = channel(index);
    return std::vector<float>(samples.begin(), samples.end());
  };
  if (const auto* specific = std::get_if<AudioInputConfig::SpecificChannel>(&channelMode)) {
    const bool valid =
        specific->channel >= 0 && static_cast<std::uint32_t>(specific->channel) < channels;
    return copyOf(valid ? static_cast<std::uint32_t>(specific->channel) : 0);
  }
  const auto& list = std::get<AudioInputConfig::SumChannels>(channelMode).channels;
  std::vector<std::uint32_t> chosen;
  if (!list || list->empty()) {
    for (std::uint32_t c = 0; c < channels; ++c) chosen.push_back(c);
  } else {
    for (const int entry : *list) {
      if (entry >= 0 && static_cast<std::uint32_t>(entry) < channels) chosen.push_back(entry);
    }
    if (chosen.empty()) {
      Logging::debug("No valid channel indices provided, defaulting to first channel");
      return copyOf(0);
    }
  }
  float loudest = 0;
  std::vector<float> mixed(frames, 0.0f);
  for (const std::uint32_t index : chosen) {
    const auto samples = channel(index);
    loudest = std::max(loudest, peakMagnitude(samples));
    for (std::uint32_t i = 0; i < frames; ++i) mixed[i] += samples[i];
  }
  const float scale = loudest / std::max(peakMagnitude(mixed), 0.0001f);
  for (float& sample : mixed) sample *= scale;
  return mixed;
}

namespace {

// The loader reads in blocks of at most this many frames whatever read size it is given: every
// read block is held several times over (as read, as planes, mixed, and inside the resampler),
// and the streaming resampler makes the block bounds invisible in the result.
constexpr std::uint32_t workingBlockFrames = 1 << 16;

struct FileRange {
  std::uint64_t startFrame = 0;
  std::uint64_t endFrame = 0;
  double rate = 0;
  std::uint32_t channels = 0;
  std::uint64_t length = 0;
};

void requireExistingFile(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) refuseLoad("Resource path does not exist " + path.string());
}

FileRange rangeOf(const platform::audio::AudioFileReader& reader, std::optional<double> startTime,
                  std::optional<double> endTime) {
  FileRange range;
  range.rate = reader.processingFormat()->sampleRate;
  range.channels = reader.processingFormat()->channelCount;
  range.length = reader.lengthInFrames();
  if (range.length > std::numeric_limits<std::uint32_t>::max()) {
    refuseLoad("The audio file is too long to load: " + reader.path().string());
  }
  const double start = startTime.value_or(0.0);
  if (!std::isfinite(start) || start < 0 || (endTime && !std::isfinite(*endTime))) {
    refuseLoad("The audio range is not a range of the file");
  }
  range.startFrame = static_cast<std::uint64_t>(start * range.rate);
  range.endFrame =
      endTime ? std::min<std::uint64_t>(
                    range.length, static_cast<std::uint64_t>(std::max(0.0, *endTime) * range.rate))
              : range.length;
  if (range.startFrame > range.endFrame) refuseLoad("The audio range is not a range of the file");
  return range;
}

std::string twoDecimals(double value) { return platform::text::fixedPointText(value, 2); }

// Streams the open file from its read position up to `endFrame`, mixed to mono as the channel
// mode says and converted to `target`, into `take` as it comes: every read is fed to the one
// resampler once, and its tail is flushed at the end. Throws WhisperError(loadAudioFailed)
// naming what failed.
void convertRange(platform::audio::AudioFileReader& reader, std::uint64_t endFrame,
                  const AudioInputConfig::ChannelMode& channelMode, std::uint32_t maxReadFrameSize,
                  const platform::audio::FormatRef& target,
                  const std::function<void(const platform::audio::PcmBuffer&)>& take) {
  const double rate = reader.processingFormat()->sampleRate;
  const auto monoFormat = platform::audio::makeFormat(rate, 1);
  auto converter = platform::audio::AudioConverter::make(
      monoFormat, target, platform::audio::AudioConverter::Quality::high);
  if (!converter) refuseLoad("Failed to create audio converter");
  const std::uint64_t startFrame = reader.framePosition();
  const std::uint32_t chunkFrames = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      {maxReadFrameSize, workingBlockFrames, std::max<std::uint64_t>(endFrame - startFrame, 1)}));
  auto chunk = platform::audio::PcmBuffer::make(reader.processingFormat(), chunkFrames);
  auto mono = platform::audio::PcmBuffer::make(monoFormat, chunkFrames);
  auto converted = platform::audio::PcmBuffer::make(converter->outputFormat(),
                                                    converter->outputCapacityFor(chunkFrames));
  const auto takeConverted = [&] {
    take(*converted);
    converted->setFrameLength(0);
  };
  for (std::uint64_t at = startFrame; at < endFrame;) {
    const auto wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkFrames, endFrame - at));
    if (Logging::isEnabled(Logging::LogLevel::debug)) {
      Logging::debug("Resampling " + twoDecimals(static_cast<double>(at) / rate) + "s - " +
                     twoDecimals(static_cast<double>(at + wanted) / rate) + "s");
    }
    std::uint32_t got = 0;
    try {
      got = reader.read(*chunk);
    } catch (const platform::audio::AudioError& error) {
      refuseLoad(std::string("Error reading audio file: ") + error.what());
    }
    if (got == 0) break;
    const std::uint32_t used = std::min(got, wanted);
    chunk->setFrameLength(used);
    at += used;
    const std::vector<float> mixed = mixToMono(*chunk, channelMode);
    mono->setFrameLength(0);
    mono->appendInterleaved(mixed.data(), used);
    try {
      converter->convert(*mono, *converted);
    } catch (const platform::audio::AudioError&) {
      refuseLoad("Failed to resample audio chunk");
    }
    takeConverted();
  }
  while (converter->flush(*converted) > 0) takeConverted();
  // The last read may have run past the range; the file's next read starts behind it.
  if (reader.framePosition() > endFrame) reader.seek(endFrame);
}

std::uint64_t convertedLength(const FileRange& range) {
  return static_cast<std::uint64_t>(static_cast<double>(range.endFrame - range.startFrame) *
                                    whisperSampleRate / range.rate);
}

std::string detailsOf(double rate, std::uint32_t channels, std::uint64_t frames) {
  return "Sample Rate: " + platform::text::roundTripText(rate) +
         " Hz, Channel Count: " + platform::text::integerText(channels) +
         ", Frame Length: " + platform::text::integerText(frames) +
         ", Duration: " + platform::text::roundTripText(static_cast<double>(frames) / rate) + "s";
}

void logLoadDetails(const FileRange& range, const platform::audio::PcmBuffer& buffer) {
  if (!Logging::isEnabled(Logging::LogLevel::debug)) return;
  Logging::debug("Audio source details - " + detailsOf(range.rate, range.channels, range.length));
  Logging::debug("Audio buffer details - " +
                 detailsOf(buffer.sampleRate(), buffer.channelCount(), buffer.frameLength()));
  Logging::logMemoryUsage("After loadAudio function");
}

}  // namespace

std::vector<float> loadAudioAsFloatArray(const fs::path& path,
                                         const AudioInputConfig::ChannelMode& channelMode,
                                         std::optional<double> startTime,
                                         std::optional<double> endTime,
                                         std::uint32_t maxReadFrameSize) {
  if (maxReadFrameSize == 0) refuseLoad("The read size must be at least one frame");
  requireExistingFile(path);
  try {
    platform::audio::AudioFileReader reader(path);
    const FileRange range = rangeOf(reader, startTime, endTime);
    std::vector<float> samples;
    // The resampler may give a frame more than the rounded length; room for it keeps the one
    // allocation.
    samples.reserve(static_cast<std::size_t>(convertedLength(range) + 2));
    reader.seek(range.startFrame);
    convertRange(reader, range.endFrame, channelMode, maxReadFrameSize,
                 platform::audio::makeFormat(whisperSampleRate, 1),
                 [&](const platform::audio::PcmBuffer& block) {
                   const auto converted = block.samples(0);
                   samples.insert(samples.end(), converted.begin(), converted.end());
                 });
    return samples;
  } catch (const platform::audio::AudioError& error) {
    refuseLoad(std::string("Failed to load audio file: ") + error.what());
  }
}

std::shared_ptr<platform::audio::PcmBuffer> loadAudio(
    const fs::path& path, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime, std::optional<double> endTime,
    std::optional<std::uint32_t> maxReadFrameSize) {
  if (maxReadFrameSize == 0u) refuseLoad("The read size must be at least one frame");
  requireExistingFile(path);
  std::unique_ptr<platform::audio::AudioFileReader> reader;
  try {
    reader = std::make_unique<platform::audio::AudioFileReader>(path);
  } catch (const platform::audio::AudioError& error) {
    refuseLoad(std::string("Failed to load audio file: ") + error.what());
  }
  return loadAudio(*reader, channelMode, startTime, endTime, maxReadFrameSize);
}

std::shared_ptr<platform::audio::PcmBuffer> loadAudio(
    platform::audio::AudioFileReader& file, const AudioInputConfig::ChannelMode& channelMode,
    std::optional<double> startTime, std::optional<double> endTime,
    std::optional<std::uint32_t> maxReadFrameSize) {
  const std::uint32_t readSize = maxReadFrameSize.value_or(Constants::defaultAudioReadFrameSize);
  if (readSize == 0) refuseLoad("The read size must be at least one frame");
  try {
    const FileRange range = rangeOf(file, startTime, endTime);
    const std::uint64_t frames = range.endFrame - range.startFrame;
    file.seek(range.startFrame);
    std::shared_ptr<platform::audio::PcmBuffer> buffer;
    if (range.rate == whisperSampleRate && range.channels == 1) {
      // A buffer never has room for nothing, so an empty range still gets one frame of room.
      buffer = platform::audio::PcmBuffer::make(
          platform::audio::makeFormat(whisperSampleRate, 1),
          std::max<std::uint32_t>(static_cast<std::uint32_t>(frames), 1));
      if (!buffer) refuseLoad("Unable to create audio buffer");
      try {
        while (buffer->frameLength() < frames) {
          auto block = platform::audio::PcmBuffer::make(
              file.processingFormat(),
              static_cast<std::uint32_t>(std::min<std::uint64_t>(
                  frames - buffer->frameLength(), std::min(readSize, workingBlockFrames))));
          if (file.read(*block) == 0) break;
          buffer->appendInterleaved(block->channelData(0), block->frameLength());
        }
      } catch (const platform::audio::AudioError& error) {
        refuseLoad(std::string("Failed to read audio file: ") + error.what());
      }
    } else {
      buffer = resampleAudio(file, whisperSampleRate, 1, channelMode, frames, readSize);
      if (!buffer) refuseLoad("Failed to process audio buffer");
    }
    logLoadDetails(range, *buffer);
    return buffer;
  } catch (const platform::audio::AudioError& error) {
    refuseLoad(std::string("Failed to load audio file: ") + error.what());
  }
}

std::future<std::shared_ptr<platform::audio::PcmBuffer>> loadAudioAsync(const fs::path& path) {
  return std::async(std::launch::async,
                    [path] { return loadAudio(path, AudioInputConfig::SumChannels{}); });
}

std::shared_ptr<platform::audio::PcmBuffer> resampleAudio(
    platform::audio::AudioFileReader& file, double sampleRate, std::uint32_t channelCount,
    const AudioInputConfig::ChannelMode& channelMode, std::optional<std::uint64_t> frameCount,
    std::uint32_t maxReadFrameSize) {
  const auto target = platform::audio::makeFormat(sampleRate, channelCount);
  if (!target) {
    Logging::error("Failed to create output audio format");
    return nullptr;
  }
  if (maxReadFrameSize == 0) {
    Logging::error("The read size must be at least one frame");
    return nullptr;
  }
  const double sourceRate = file.processingFormat()->sampleRate;
  const std::uint64_t from = file.framePosition();
  const std::uint64_t length = file.lengthInFrames();
  const std::uint64_t count = frameCount.value_or(length);
  const std::uint64_t end = from >= length ? from : from + std::min(count, length - from);
  const double seconds = static_cast<double>(end - from) / sourceRate;
  Logging::debug("Resampling " + twoDecimals(seconds) + " seconds of audio");
  const double capacity = std::floor(sampleRate * seconds);
  std::shared_ptr<platform::audio::PcmBuffer> output;
  if (capacity <= std::numeric_limits<std::uint32_t>::max()) {
    output = platform::audio::PcmBuffer::make(
        target, std::max<std::uint32_t>(static_cast<std::uint32_t>(capacity), 1));
  }
  if (!output) {
    Logging::error("Failed to create output buffer");
    return nullptr;
  }
  try {
    // What does not fit the rounded capacity is the resampler's last partial frame.
    convertRange(file, end, channelMode, maxReadFrameSize, target,
                 [&](const platform::audio::PcmBuffer& converted) {
                   if (!appendFrames(*output, converted, 0, converted.frameLength())) {
                     refuseLoad("Failed to append audio chunk");
                   }
                 });
  } catch (const WhisperError& error) {
    Logging::error(error.what());
    return nullptr;
  }
  return output;
}

std::vector<AudioLoadOutcome> loadAudio(const std::vector<fs::path>& paths,
                                        const AudioInputConfig::ChannelMode& channelMode) {
  std::vector<AudioLoadOutcome> outcomes(paths.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
      try {
        outcomes[i].samples = loadAudioAsFloatArray(paths[i], channelMode);
      } catch (...) {
        outcomes[i].error = std::current_exception();
      }
    }
  };
  // Loads are mostly decoding and resampling, so more threads than cores only add memory.
  const std::size_t threads =
      std::min<std::size_t>(paths.size(), std::max(1u, std::thread::hardware_concurrency()));
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
  }
  return outcomes;
}

std::vector<float> convertBufferToArray(platform::audio::PcmBuffer& buffer,
                                        std::int64_t chunkSize) {
  if (chunkSize <= 0) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "The chunk size must be at least one frame");
  }
  const std::uint32_t frames = buffer.frameLength();
  std::vector<float> samples;
  samples.reserve(frames);
  float* channel = buffer.channelData(0);
  // Clearing as it goes lets a caller tell which part of the buffer was handed out.
  for (std::uint32_t at = 0; at < frames;) {
    const auto count = static_cast<std::uint32_t>(
        std::min<std::int64_t>(chunkSize, static_cast<std::int64_t>(frames - at)));
    samples.insert(samples.end(), channel + at, channel + at + count);
    std::fill(channel + at, channel + at + count, 0.0f);
    at += count;
  }
  return samples;
}

}  // namespace larkspur
