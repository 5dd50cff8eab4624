#include "whisper/shell/audio_resampling.h"

#include <cmath>
#include <limits>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/text/number_text.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using platform::audio::PcmBuffer;

std::shared_ptr<PcmBuffer> resampleBuffer(const PcmBuffer& buffer,
                                          platform::audio::AudioConverter& converter) {
  if (!(*buffer.format() == *converter.inputFormat())) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "Error converting audio: the buffer is " + buffer.format()->description() +
                           ", the converter takes " + converter.inputFormat()->description());
  }
  const double exact = converter.outputFormat()->sampleRate * buffer.frameLength() /
                       converter.inputFormat()->sampleRate;
  double capacity = exact;
  if (capacity != std::floor(capacity)) {
    // The default rounding mode takes halves to the even neighbour.
    capacity = std::max(std::nearbyint(capacity), 1.0);
    if (Logging::isEnabled(Logging::LogLevel::debug)) {
      Logging::debug("Rounding buffer frame capacity from " + platform::text::roundTripText(exact) +
                     " to " + platform::text::roundTripText(capacity) +
                     " to better fit new sample rate");
    }
  }
  if (capacity > std::numeric_limits<std::uint32_t>::max()) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "The converted audio is too long for one buffer");
  }
  auto converted = PcmBuffer::make(converter.outputFormat(), static_cast<std::uint32_t>(capacity));
  if (!converted) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       "Failed to create converted buffer");
  }
  try {
    converter.convert(buffer, *converted);
  } catch (const platform::audio::AudioError& error) {
    throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                       std::string("Error converting audio: ") + error.what());
  }
  return converted;
}

std::shared_ptr<PcmBuffer> resampleAudio(const PcmBuffer& buffer, double sampleRate,
                                         std::uint32_t channelCount) {
  const auto format = platform::audio::makeFormat(sampleRate, channelCount);
  if (!format) {
    Logging::error("Failed to create output audio format");
    return nullptr;
  }
  const auto converter = platform::audio::AudioConverter::make(
      buffer.format(), format, platform::audio::AudioConverter::Quality::high);
  if (!converter) {
    Logging::error("Failed to create audio converter");
    return nullptr;
  }
  try {
    auto converted = resampleBuffer(buffer, *converter);
    // The buffer is the whole stream, so the resampler's tail belongs to it.
    converter->flush(*converted);
    return converted;
  } catch (const std::exception& error) {
    Logging::error(std::string("Failed to resample buffer: ") + error.what());
    return nullptr;
  }
}

}  // namespace larkspur
