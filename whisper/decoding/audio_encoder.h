#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "whisper/decoding/model_features.h"
#include "whisper/decoding/whisper_ml_model.h"

namespace larkspur {

// Turns a window's log-mel spectrogram into the embeddings the text decoder attends to.
class AudioEncoding {
 public:
  virtual ~AudioEncoding() = default;
  virtual std::optional<std::int64_t> embedSize() const = 0;
  virtual MultiArray encodeFeatures(const MultiArray& features, std::stop_token stop) = 0;
};

class AudioEncoder final : public AudioEncoding, public WhisperMLModel {
 public:
  std::optional<std::int64_t> embedSize() const override;
  // The number of encoder frames.
  std::optional<std::int64_t> sequenceLength() const;
  // Throws WhisperError(audioProcessingFailed) for null features, WhisperError(modelsUnavailable)
  // without a model and platform::CancellationError once `stop` is requested; the model's own
  // error passes through.
  MultiArray encodeFeatures(const MultiArray& features, std::stop_token stop) override;
};

}  // namespace larkspur
