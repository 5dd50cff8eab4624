#include "engine/foundation/audio_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/rate_text.h"
#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/mono_downmix.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::audio::FormatRef;
using platform::audio::PcmBuffer;

namespace {

constexpr std::uint32_t kMinimumReadBlock = 4096;
constexpr std::size_t kConversionBlock = 65536;
// Recognition runs on files and whole buffers, never live, so resampling takes the best filter.
constexpr auto kQuality = platform::audio::AudioConverter::Quality::veryHigh;

FormatRef monoFormat(double sampleRate) {
  if (!std::isfinite(sampleRate)) throw AudioConverterError::failedToCreateSourceFormat();
  FormatRef format = platform::audio::makeFormat(sampleRate, 1);
  if (!format) throw AudioConverterError::failedToCreateSourceFormat();
  return format;
}

std::shared_ptr<PcmBuffer> makeBuffer(FormatRef format, std::uint64_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max()) {
    throw AudioConverterError::failedToCreateBuffer();
  }
  auto buffer = PcmBuffer::make(std::move(format), static_cast<std::uint32_t>(capacity));
  if (!buffer) throw AudioConverterError::failedToCreateBuffer();
  return buffer;
}

void appendFirstChannel(const PcmBuffer& buffer, std::vector<float>& samples) {
  const auto valid = buffer.samples(0);
  samples.insert(samples.end(), valid.begin(), valid.end());
}

}  // namespace

AudioConverter::AudioConverter(FormatRef targetFormat, bool debug)
    : targetFormat_(targetFormat ? monoFormat(targetFormat->sampleRate) : monoFormat(16000)),
      debug_(debug) {}

AudioConverter::AudioConverter(double sampleRate, bool debug)
    : targetFormat_(monoFormat(sampleRate)), debug_(debug) {}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
  AudioFileBlockReader reader(path);
  return resampleAudio(reader);
}

std::vector<float> AudioConverter::resampleAudio(AudioBlockReader& reader) const {
  const FormatRef& format = reader.processingFormat();
  const double rate = format->sampleRate;
  const std::uint64_t length = reader.lengthInFrames();
  const auto blockSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(
      kMinimumReadBlock, static_cast<std::uint64_t>(std::min(rate, 4294967295.0))));

  // Each block is reduced to mono and passed through one resampler whose state carries from block
  // to block, which gives exactly what resampling the whole mono signal at once would, without
  // holding the file at its own rate in memory.
  const bool resampling = rate != targetFormat_->sampleRate;
  std::unique_ptr<platform::audio::AudioConverter> converter;
  std::shared_ptr<PcmBuffer> converted;
  if (resampling) {
    converter = platform::audio::AudioConverter::make(monoFormat(rate), targetFormat_, kQuality);
    if (!converter) throw AudioConverterError::failedToCreateConverter();
    converted = makeBuffer(targetFormat_, converter->outputCapacityFor(blockSize));
  }
  const double expected = resampling
                              ? static_cast<double>(length) * targetFormat_->sampleRate / rate
                              : static_cast<double>(length);
  std::vector<float> samples;
  if (length >= 1) samples.reserve(static_cast<std::size_t>(std::ceil(expected)) + 16);

  const auto block =
      makeBuffer(format, std::min<std::uint64_t>(blockSize, std::max<std::uint64_t>(length, 1)));
  const auto mono =
      format->channelCount == 1 ? block : makeBuffer(monoFormat(rate), block->frameCapacity());
  std::uint64_t position = 0;
  try {
    while (position < length) {
      const std::uint32_t frames = reader.read(*block);
      if (frames == 0) {
        logger_.warning("Audio ended after " + std::to_string(position) + " of " +
                        std::to_string(length) + " frames; keeping what was read");
        break;
      }
      position += frames;
      if (mono != block) {
        platform::audio::downmixToMono(*block, std::span<float>(mono->channelData(0), frames));
        mono->setFrameLength(frames);
      }
      if (!resampling) {
        appendFirstChannel(*mono, samples);
        continue;
      }
      converted->setFrameLength(0);
      converter->convert(*mono, *converted);
      appendFirstChannel(*converted, samples);
    }
    while (resampling && position > 0) {
      converted->setFrameLength(0);
      if (converter->flush(*converted) == 0) break;
      appendFirstChannel(*converted, samples);
    }
  } catch (const platform::audio::AudioError& error) {
    // Read errors reach the caller as they are; only a failing resampler is a conversion error.
    if (error.kind() != platform::audio::AudioErrorKind::conversionFailed) throw;
    throw AudioConverterError::conversionFailed(std::string(error.what()));
  }
  return samples;
}

std::vector<float> AudioConverter::resampleBuffer(const PcmBuffer& buffer) const {
  if (matchesTargetFormat(*buffer.format())) return extractFloatArray(buffer);
  return convertBuffer(buffer, targetFormat_);
}

std::vector<float> AudioConverter::resampleSamples(std::span<const float> samples,
                                                   double sampleRate) const {
  if (samples.empty()) return {};
  if (sampleRate == targetFormat_->sampleRate) return {samples.begin(), samples.end()};
  return resample(samples, sampleRate, targetFormat_->sampleRate);
}

std::vector<float> AudioConverter::resample(std::span<const float> samples, double sourceRate,
                                            double destinationRate) const {
  const FormatRef source = monoFormat(sourceRate);
  const FormatRef destination = monoFormat(destinationRate);
  if (samples.empty()) return {};
  return convertPlanes({samples.data()}, samples.size(), source, destination);
}

std::vector<float> AudioConverter::convertBuffer(const PcmBuffer& buffer,
                                                 const FormatRef& format) const {
  if (!format || !format->isValid()) throw AudioConverterError::failedToCreateSourceFormat();
  if (buffer.channelCount() >= 3) return manualResample(buffer, format);
  std::vector<const float*> planes;
  for (std::uint32_t c = 0; c < buffer.channelCount(); ++c) planes.push_back(buffer.channelData(c));
  return convertPlanes(planes, buffer.frameLength(), buffer.format(),
                       monoFormat(format->sampleRate));
}

std::vector<float> AudioConverter::convertPlanes(const std::vector<const float*>& planes,
                                                 std::size_t frames, const FormatRef& input,
                                                 const FormatRef& output) const {
  auto converter = platform::audio::AudioConverter::make(input, output, kQuality);
  if (!converter) throw AudioConverterError::failedToCreateConverter();

  const double ratio = output->sampleRate / input->sampleRate;
  const auto expected = static_cast<std::uint64_t>(std::ceil(static_cast<double>(frames) * ratio));
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(expected));
  try {
    // The resampler is fed in blocks: it buffers what it is given, and one huge call costs far
    // more in copies than the blocks do.
    const auto blockFrames = static_cast<std::uint32_t>(
        std::min<std::size_t>(kConversionBlock, std::max<std::size_t>(frames, 1)));
    auto block = makeBuffer(input, blockFrames);
    auto converted = makeBuffer(output, converter->outputCapacityFor(blockFrames));
    for (std::size_t start = 0; start < frames; start += blockFrames) {
      const auto count =
          static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, frames - start));
      for (std::size_t c = 0; c < planes.size(); ++c) {
        std::memcpy(block->channelData(static_cast<std::uint32_t>(c)), planes[c] + start,
                    count * sizeof(float));
      }
      block->setFrameLength(count);
      converted->setFrameLength(0);
      converter->convert(*block, *converted);
      appendFirstChannel(*converted, samples);
    }
    while (true) {
      converted->setFrameLength(0);
      if (converter->flush(*converted) == 0) break;
      appendFirstChannel(*converted, samples);
    }
  } catch (const platform::audio::AudioError& error) {
    throw AudioConverterError::conversionFailed(std::string(error.what()));
  }

  if (debug_) {
    logger_.debug(
        "Audio conversion: " + std::to_string(frames) + " samples → " +
        std::to_string(samples.size()) + " samples, ratio: " +
        platform::text::fixedPointText(
            frames == 0 ? 0.0 : static_cast<double>(samples.size()) / static_cast<double>(frames),
            6));
  }
  return samples;
}

std::vector<float> AudioConverter::manualResample(const PcmBuffer& buffer,
                                                  const FormatRef& format) const {
  const std::uint32_t channels = buffer.channelCount();
  const std::uint32_t frames = buffer.frameLength();
  const float scale = 1.0f / static_cast<float>(channels);
  std::vector<float> mono(frames, 0.0f);
  for (std::uint32_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (std::uint32_t c = 0; c < channels; ++c) sum += buffer.channelData(c)[i];
    mono[i] = sum * scale;
  }

  const double inputRate = buffer.sampleRate();
  const double outputRate = format->sampleRate;
  if (inputRate == outputRate) return mono;

  const double step = inputRate / outputRate;
  const auto count = static_cast<std::size_t>(frames / step);
  std::vector<float> output(count, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * step;
    const auto index = static_cast<std::size_t>(position);
    const auto fraction = static_cast<float>(position - static_cast<double>(index));
    if (index + 1 < frames) {
      output[i] = mono[index] * (1 - fraction) + mono[index + 1] * fraction;
    } else if (index < frames) {
      output[i] = mono[index];
    }
  }
  if (debug_) {
    logger_.debug("Manual resampling: " + std::to_string(channels) + " channels → mono, " +
                  rateText(inputRate) + "Hz → " + rateText(outputRate) + "Hz");
  }
  return output;
}

bool AudioConverter::matchesTargetFormat(const platform::audio::AudioFormat& format) const {
  return format.sampleRate == targetFormat_->sampleRate &&
         format.channelCount == targetFormat_->channelCount;
}

std::vector<float> AudioConverter::extractFloatArray(const PcmBuffer& buffer) {
  const auto valid = buffer.samples(0);
  return {valid.begin(), valid.end()};
}

}  // namespace corvane
