#include "app/common/dictation_error.h"

#include <string>

namespace sayl {
namespace {

std::string busyDescription(BusyReason reason) {
  switch (reason) {
    case BusyReason::recording:
      return "Sayl is already recording.";
    case BusyReason::starting:
      return "The microphone is still starting. Try again in a moment.";
    case BusyReason::loadingModel:
      return "Sayl is still loading the model. Try again in a moment.";
    case BusyReason::transcribing:
      return "Sayl is still transcribing the last recording.";
  }
  return {};
}

std::string description(DictationErrorKind kind, std::optional<BusyReason> reason) {
  switch (kind) {
    case DictationErrorKind::busy:
      return busyDescription(*reason);
    case DictationErrorKind::audioUnresponsive:
      return "The audio engine stopped responding. Restart Sayl to dictate again.";
    case DictationErrorKind::stillTranscribing:
      return "This is taking longer than expected. Sayl will keep working and save it to History "
             "when it's done.";
  }
  return {};
}

}  // namespace

DictationError::DictationError(DictationErrorKind kind, std::optional<BusyReason> reason)
    : KindedError(kind, description(kind, reason)), busyReason_(reason) {}

DictationError DictationError::busy(BusyReason reason) {
  return DictationError(DictationErrorKind::busy, reason);
}

DictationError DictationError::audioUnresponsive() {
  return DictationError(DictationErrorKind::audioUnresponsive, std::nullopt);
}

DictationError DictationError::stillTranscribing() {
  return DictationError(DictationErrorKind::stillTranscribing, std::nullopt);
}

}  // namespace sayl
