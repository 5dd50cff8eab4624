#include "engine/tts/pockettts/pocket_tts_voice_cloner.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/audio_converter.h"
#include "engine/models/download_error.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/dsp/blas.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsVoiceCloner {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t width = PocketTtsConstants::conditioningDim;
constexpr std::size_t projectionValues =
    static_cast<std::size_t>(width * PocketTtsConstants::latentDim);

const AppLogger& clonerLogger() {
  static const AppLogger logger("PocketTtsVoiceCloner");
  return logger;
}

std::string decimal(std::int64_t value) { return platform::text::integerText(value); }

// "%.1f", whatever the user's locale.
std::string oneDecimal(double value) {
  const auto tenths = static_cast<std::int64_t>(value * 10.0 + 0.5);
  return decimal(tenths / 10) + "." + decimal(tenths % 10);
}

std::vector<float> loadReferenceAudio(const fs::path& file) {
  std::optional<AudioConverter> converter;
  try {
    converter.emplace(static_cast<double>(sampleRate));
  } catch (...) {
    throw PocketTTSError::processingFailed("Failed to create target audio format");
  }
  std::vector<float> samples;
  try {
    samples = converter->resampleAudioFile(file);
  } catch (...) {
    throw PocketTTSError::processingFailed("Failed to load audio file: " +
                                           localizedDescription(std::current_exception()));
  }
  if (samples.empty()) throw PocketTTSError::processingFailed("Audio file contains no samples");
  return samples;
}

PocketTtsVoiceData encodeReference(std::span<const float> samples,
                                   const platform::ml::MLModel& encoder,
                                   const std::optional<SpeakerProjection>& projection) {
  const auto count = static_cast<std::int64_t>(samples.size());
  const double duration = static_cast<double>(count) / sampleRate;
  if (duration < minDurationSeconds) {
    throw PocketTTSError::processingFailed(
        "Audio too short for voice cloning: " + oneDecimal(duration) + "s (minimum 1.0s required)");
  }
  const std::int64_t used = std::min(count, maxSamples);
  auto window = MLMultiArray::create({1, 1, maxSamples}, MLMultiArrayDataType::float32);
  std::copy_n(samples.begin(), used, window->data<float>());
  clonerLogger().info("Encoding " + decimal(used) + " samples (" + oneDecimal(duration) +
                      "s) padded/truncated to " + decimal(maxSamples));
  const auto output = encoder.prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"audio", window}}));
  const auto value = output->featureValue("conditioning");
  const auto conditioning = value ? value->multiArrayValue() : nullptr;
  if (!conditioning) {
    throw PocketTTSError::processingFailed("Failed to get conditioning output from encoder");
  }
  const auto& shape = conditioning->shape();
  if (shape.size() < 3) {
    throw PocketTTSError::processingFailed("Encoder conditioning output has " +
                                           decimal(static_cast<std::int64_t>(shape.size())) +
                                           " dimensions, expected 3");
  }
  const std::int64_t encoded = shape[1];
  const std::int64_t columns = shape[2];
  const std::int64_t frames = std::min((used + samplesPerFrame - 1) / samplesPerFrame, encoded);
  clonerLogger().info("Encoded " + decimal(encoded) + " frames, using " + decimal(frames));
  auto rows = conditioningRows(*conditioning, frames, columns);
  if (static_cast<std::int64_t>(rows.size()) != frames * columns) {
    throw PocketTTSError::processingFailed("Conditioning extraction mismatch: got " +
                                           decimal(static_cast<std::int64_t>(rows.size())) +
                                           ", expected " + decimal(frames * columns));
  }
  if (projection) rows = project(rows, frames, *projection);
  PocketTtsVoiceData voice;
  voice.audioPrompt = std::move(rows);
  voice.promptLength = frames;
  return voice;
}

// The frame count a voice file of `values` floats holds, or the refusal loadVoice gives it.
std::int64_t voiceFileFrames(std::int64_t values, std::int64_t bytes) {
  if (values == 0 || values % width != 0) {
    throw PocketTTSError::processingFailed("Invalid voice file size: " + decimal(bytes) +
                                           " bytes (not divisible by embedding dim " +
                                           decimal(width) + ")");
  }
  const std::int64_t frames = values / width;
  if (frames > maxFrames) {
    throw PocketTTSError::processingFailed("Voice file too large: " + decimal(frames) +
                                           " frames (max " + decimal(maxFrames) + ")");
  }
  return frames;
}

}  // namespace

std::vector<float> conditioningRows(const MLMultiArray& array, std::int64_t rows,
                                    std::int64_t columns) {
  const auto& strides = array.strides();
  const std::int64_t rowStride = strides.size() < 3 ? columns : strides[1];
  const std::int64_t columnStride = strides.size() < 3 ? 1 : strides[2];
  std::vector<float> values(static_cast<std::size_t>(rows * columns));
  if (array.dataType() == MLMultiArrayDataType::float32) {
    const float* data = array.data<float>();
    if (columnStride == 1 && rowStride == columns) {
      std::copy_n(data, values.size(), values.begin());
      return values;
    }
    for (std::int64_t row = 0; row < rows; ++row) {
      for (std::int64_t column = 0; column < columns; ++column) {
        values[static_cast<std::size_t>(row * columns + column)] =
            data[row * rowStride + column * columnStride];
      }
    }
    return values;
  }
  // Other element types are converted by their declared type, never reinterpreted.
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t column = 0; column < columns; ++column) {
      const std::array<std::int64_t, 3> index{0, row, column};
      values[static_cast<std::size_t>(row * columns + column)] =
          static_cast<float>(array.value(index));
    }
  }
  return values;
}

std::vector<float> project(std::span<const float> conditioning, std::int64_t frames,
                           const SpeakerProjection& projection) {
  const auto rows = static_cast<std::size_t>(frames);
  if (conditioning.size() != rows * width ||
      projection.encoderRecoverPinv.size() != projectionValues ||
      projection.targetProj.size() != projectionValues) {
    throw PocketTTSError::processingFailed(
        "Speaker projection needs " + decimal(frames) + " rows of " + decimal(width) +
        " values and two matrices of " + decimal(static_cast<std::int64_t>(projectionValues)) +
        " values; got " + decimal(static_cast<std::int64_t>(conditioning.size())) + ", " +
        decimal(static_cast<std::int64_t>(projection.encoderRecoverPinv.size())) + " and " +
        decimal(static_cast<std::int64_t>(projection.targetProj.size())));
  }
  constexpr auto latent = static_cast<std::size_t>(PocketTtsConstants::latentDim);
  std::vector<float> latents(rows * latent);
  platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no, rows, latent,
                       static_cast<std::size_t>(width), 1.0F, conditioning,
                       projection.encoderRecoverPinv, 0.0F, latents);
  std::vector<float> result(rows * static_cast<std::size_t>(width));
  platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::yes, rows,
                       static_cast<std::size_t>(width), latent, 1.0F, latents,
                       projection.targetProj, 0.0F, result);
  return result;
}

PocketTtsVoiceData cloneVoice(const fs::path& audioFile, const platform::ml::MLModel& mimiEncoder,
                              const std::optional<SpeakerProjection>& speakerProjection) {
  return encodeReference(loadReferenceAudio(audioFile), mimiEncoder, speakerProjection);
}

PocketTtsVoiceData cloneVoice(std::span<const float> samples,
                              const platform::ml::MLModel& mimiEncoder,
                              const std::optional<SpeakerProjection>& speakerProjection) {
  return encodeReference(samples, mimiEncoder, speakerProjection);
}

void saveVoice(const PocketTtsVoiceData& voice, const fs::path& file) {
  const auto values = static_cast<std::int64_t>(voice.audioPrompt.size());
  voiceFileFrames(values, values * 4);
  std::string bytes(voice.audioPrompt.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), voice.audioPrompt.data(), bytes.size());
  // A half-written voice file would be refused on load, or worse, load as a shorter voice.
  platform::files::writeFileAtomically(file, bytes);
  clonerLogger().info("Saved voice to " + file.filename().string() + " (" +
                      decimal(static_cast<std::int64_t>(bytes.size() / 1024)) + " KB)");
}

PocketTtsVoiceData loadVoice(const fs::path& file) {
  std::error_code error;
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw fs::filesystem_error("Cannot read voice file", file, error);
  const auto byteCount = static_cast<std::int64_t>(bytes->size());
  const std::int64_t values = byteCount / 4;
  const std::int64_t frames = voiceFileFrames(values, byteCount);
  PocketTtsVoiceData voice;
  voice.audioPrompt.resize(static_cast<std::size_t>(values));
  std::memcpy(voice.audioPrompt.data(), bytes->data(), voice.audioPrompt.size() * sizeof(float));
  voice.promptLength = frames;
  clonerLogger().info("Loaded voice from " + file.filename().string() + ": " + decimal(frames) +
                      " frames (" + decimal(byteCount / 1024) + " KB)");
  return voice;
}

}  // namespace corvane::PocketTtsVoiceCloner
