#include "app/audio/audio_recorder_error.h"

#include <string>

namespace sayl {
namespace {

std::string describe(AudioRecorderErrorKind kind) {
  switch (kind) {
    case AudioRecorderErrorKind::failedToStart:
    case AudioRecorderErrorKind::inputFormatUnavailable:
      return "Failed to start recording";
    case AudioRecorderErrorKind::noActiveRecording:
      return "No active recording to stop";
    case AudioRecorderErrorKind::noMicrophone:
      return "No microphone found. Connect a microphone and try again.";
  }
  return "Failed to start recording";
}

}  // namespace

AudioRecorderError::AudioRecorderError(AudioRecorderErrorKind kind)
    : KindedError(kind, describe(kind)) {}

}  // namespace sayl
