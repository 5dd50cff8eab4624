#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/audio_block_reader.h"
#include "engine/foundation/audio_converter_error.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {

// Turns the audio the engine is handed into the one format its models take: mono 32-bit float at
// 16 kHz (or another target rate). One or two channels go through the platform's band-limited
// resampler; three or more are averaged and resampled by linear interpolation. Holds no mutable
// state: one instance may serve several threads.
class AudioConverter {
 public:
  // Mono float at `targetFormat`'s rate (16 kHz when null). Throws
  // AudioConverterError(failedToCreateSourceFormat) for a target that is not a positive, finite
  // rate with channels.
  explicit AudioConverter(platform::audio::FormatRef targetFormat = nullptr, bool debug = false);
  explicit AudioConverter(double sampleRate, bool debug = false);

  const AppLogger& logger() const { return logger_; }
  const platform::audio::FormatRef& targetFormat() const { return targetFormat_; }
  bool debug() const { return debug_; }

  // The whole file in the target format: read in blocks of max(4096, rate) frames, each reduced
  // to mono by averaging its channels and resampled by one resampler whose state runs across
  // the blocks (the same result as resampling the whole signal at once). Throws the platform's
  // error when the file cannot be opened or a read fails (also after some audio was read: a damaged
  // file is not passed off as a shorter one); a file that ends before its declared length is logged
  // as a warning.
  std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;
  std::vector<float> resampleAudio(AudioBlockReader& reader) const;

  // The buffer in the target format (its first channel copied when it already is).
  std::vector<float> resampleBuffer(const platform::audio::PcmBuffer& buffer) const;
  // Mono samples at `sampleRate` in the target rate; empty in, empty out.
  std::vector<float> resampleSamples(std::span<const float> samples, double sampleRate) const;
  // Mono samples from one rate to another.
  std::vector<float> resample(std::span<const float> samples, double sourceRate,
                              double destinationRate) const;
  // The buffer converted to `format`'s rate, as mono samples.
  std::vector<float> convertBuffer(const platform::audio::PcmBuffer& buffer,
                                   const platform::audio::FormatRef& format) const;

  // Same rate and channel count as the target.
  bool matchesTargetFormat(const platform::audio::AudioFormat& format) const;
  // A copy of the first channel's valid samples.
  static std::vector<float> extractFloatArray(const platform::audio::PcmBuffer& buffer);

 private:
  // Channels given as planes of `frames` samples each, converted to mono at `output`'s rate.
  std::vector<float> convertPlanes(const std::vector<const float*>& planes, std::size_t frames,
                                   const platform::audio::FormatRef& input,
                                   const platform::audio::FormatRef& output) const;
  std::vector<float> manualResample(const platform::audio::PcmBuffer& buffer,
                                    const platform::audio::FormatRef& format) const;

  AppLogger logger_{"AudioConverter"};
  platform::audio::FormatRef targetFormat_;
  bool debug_;
};

}  // namespace corvane
