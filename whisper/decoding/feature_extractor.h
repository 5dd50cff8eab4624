#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "whisper/decoding/model_features.h"
#include "whisper/decoding/whisper_ml_model.h"

namespace larkspur {

// Turns one fitted window of 16 kHz samples into its log-mel spectrogram.
class FeatureExtracting {
 public:
  virtual ~FeatureExtracting() = default;
  virtual std::optional<std::int64_t> melCount() const = 0;
  // The samples one window holds; none when no model says.
  virtual std::optional<std::int64_t> windowSamples() const = 0;
  virtual MultiArray logMelSpectrogram(const MultiArray& audio, std::stop_token stop) = 0;
};

// Runs the log-mel model: the filter bank and the logarithm live in the model file, so this
// wrapper only binds its feature names and shapes.
class FeatureExtractor final : public FeatureExtracting, public WhisperMLModel {
 public:
  std::optional<std::int64_t> melCount() const override;
  std::optional<std::int64_t> windowSamples() const override;
  // Throws WhisperError(audioProcessingFailed) for a null window, WhisperError(modelsUnavailable)
  // without a model and platform::CancellationError once `stop` is requested; the model's own
  // error passes through.
  MultiArray logMelSpectrogram(const MultiArray& audio, std::stop_token stop) override;
};

}  // namespace larkspur
