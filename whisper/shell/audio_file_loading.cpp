#include "whisper/shell/audio_file_loading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {

namespace fs = std::filesystem;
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
      ferrowind::Logging::debug("No valid channel indices provided, defaulting to first channel");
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

std::vector<float> loadAudioAsFloatArray(const fs::path& path,
                                         const AudioInputConfig::ChannelMode& channelMode,
                                         std::optional<double> startTime,
                                         std::optional<double> endTime,
                                         std::uint32_t maxReadFrameSize) {
  if (maxReadFrameSize == 0) refuseLoad("The read size must be at least one frame");
  try {
    platform::audio::AudioFileReader reader(path);
    const double rate = reader.processingFormat()->sampleRate;
    const std::uint64_t length = reader.lengthInFrames();
    if (length > std::numeric_limits<std::uint32_t>::max()) {
      refuseLoad("The audio file is too long to load: " + path.string());
    }
    const double start = startTime.value_or(0.0);
    if (!std::isfinite(start) || start < 0 || (endTime && !std::isfinite(*endTime))) {
      refuseLoad("The audio range is not a range of the file");
    }
    const auto startFrame = static_cast<std::uint64_t>(start * rate);
    const std::uint64_t endFrame =
        endTime ? std::min<std::uint64_t>(
                      length, static_cast<std::uint64_t>(std::max(0.0, *endTime) * rate))
                : length;
    if (startFrame > endFrame) refuseLoad("The audio range is not a range of the file");

    const auto monoFormat = platform::audio::makeFormat(rate, 1);
    auto converter = platform::audio::AudioConverter::make(
        monoFormat, platform::audio::makeFormat(whisperSampleRate, 1),
        platform::audio::AudioConverter::Quality::high);
    if (!converter) refuseLoad("Failed to create audio converter");
    reader.seek(startFrame);

    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(
        std::ceil(static_cast<double>(endFrame - startFrame) * whisperSampleRate / rate)));
    const std::uint32_t chunkFrames = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        maxReadFrameSize, std::max<std::uint64_t>(endFrame - startFrame, 1)));
    auto chunk = platform::audio::PcmBuffer::make(reader.processingFormat(), chunkFrames);
    auto mono = platform::audio::PcmBuffer::make(monoFormat, chunkFrames);
    auto converted = platform::audio::PcmBuffer::make(converter->outputFormat(),
                                                      converter->outputCapacityFor(chunkFrames));
    const auto takeConverted = [&] {
      const float* data = converted->channelData(0);
      samples.insert(samples.end(), data, data + converted->frameLength());
      converted->setFrameLength(0);
    };
    for (std::uint64_t remaining = endFrame - startFrame; remaining > 0;) {
      const std::uint32_t got = reader.read(*chunk);
      if (got == 0) break;
      const std::uint32_t used =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(got, remaining));
      chunk->setFrameLength(used);
      remaining -= used;
      const std::vector<float> mixed = mixToMono(*chunk, channelMode);
      mono->setFrameLength(0);
      mono->appendInterleaved(mixed.data(), used);
      // Each read is fed exactly once; what the resampler holds back comes out later.
      converter->convert(*mono, *converted);
      takeConverted();
    }
    while (converter->flush(*converted) > 0) takeConverted();
    return samples;
  } catch (const platform::audio::AudioError& error) {
    refuseLoad(std::string("Failed to load audio file: ") + error.what());
  }
}

}  // namespace larkspur
