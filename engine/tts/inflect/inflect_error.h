#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class InflectErrorKind {
  downloadFailed,
  modelFileNotFound,
  corruptedModel,
  phonemizationFailed,
  inputProcessingFailed,
  durationOverflow,
  predictionFailed,
  notInitialized,
};

// The one error of the Inflect engine; every description starts with the engine's name or
// speaks of its durations, so a caller juggling several engines can tell whose failure it is.
class InflectError : public platform::KindedError<InflectErrorKind> {
 public:
  static InflectError downloadFailed(const std::string& message);
  static InflectError modelFileNotFound(const std::string& name);
  static InflectError corruptedModel(const std::string& name, const std::string& underlying);
  static InflectError phonemizationFailed(const std::string& message);
  static InflectError inputProcessingFailed(const std::string& message);
  static InflectError durationOverflow(std::int64_t frames, std::int64_t maxFrames);
  static InflectError predictionFailed(const std::string& message);
  static InflectError notInitialized();

  // The frame counts of a durationOverflow; 0 for the other cases.
  std::int64_t frames() const { return frames_; }
  std::int64_t maxFrames() const { return maxFrames_; }

 private:
  InflectError(InflectErrorKind kind, const std::string& description, std::int64_t frames = 0,
               std::int64_t maxFrames = 0);

  std::int64_t frames_;
  std::int64_t maxFrames_;
};

}  // namespace corvane
