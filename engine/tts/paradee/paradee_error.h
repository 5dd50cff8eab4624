#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class ParadeeErrorKind {
  downloadFailed,
  modelFileNotFound,
  corruptedModel,
  unsupportedComputeUnits,
  inputProcessingFailed,
  durationOverflow,
  predictionFailed,
  notInitialized,
};

// The Paradee engine's error. Every description starts with the engine's name, so a caller that
// juggles several engines can tell whose failure it shows.
class ParadeeError : public platform::KindedError<ParadeeErrorKind> {
 public:
  static ParadeeError downloadFailed(const std::string& message);
  static ParadeeError modelFileNotFound(const std::string& message);
  static ParadeeError corruptedModel(const std::string& fileName, const std::string& underlying);
  static ParadeeError unsupportedComputeUnits(const std::string& name);
  static ParadeeError inputProcessingFailed(const std::string& message);
  static ParadeeError durationOverflow(std::int64_t frames, std::int64_t maxFrames);
  static ParadeeError predictionFailed(const std::string& message);
  static ParadeeError notInitialized();

  // The predicted and the largest frame count of durationOverflow; 0 for the other cases.
  std::int64_t frames() const { return frames_; }
  std::int64_t maxFrames() const { return maxFrames_; }

 private:
  ParadeeError(ParadeeErrorKind kind, const std::string& description, std::int64_t frames = 0,
               std::int64_t maxFrames = 0)
      : KindedError(kind, description), frames_(frames), maxFrames_(maxFrames) {}

  std::int64_t frames_;
  std::int64_t maxFrames_;
};

}  // namespace corvane
