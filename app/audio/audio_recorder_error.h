#pragma once

#include "platform/error/error.h"

namespace sayl {

enum class AudioRecorderErrorKind {
  failedToStart,
  noActiveRecording,
  inputFormatUnavailable,
  // No input device exists at all. Waiting for one or relaunching cannot help, so the caller
  // tells the user instead of recovering.
  noMicrophone,
};

// The recorder's error; what() is the text the user may read.
class AudioRecorderError : public platform::KindedError<AudioRecorderErrorKind> {
 public:
  explicit AudioRecorderError(AudioRecorderErrorKind kind);

  static AudioRecorderError failedToStart() {
    return AudioRecorderError(AudioRecorderErrorKind::failedToStart);
  }
  static AudioRecorderError noActiveRecording() {
    return AudioRecorderError(AudioRecorderErrorKind::noActiveRecording);
  }
  static AudioRecorderError inputFormatUnavailable() {
    return AudioRecorderError(AudioRecorderErrorKind::inputFormatUnavailable);
  }
  static AudioRecorderError noMicrophone() {
    return AudioRecorderError(AudioRecorderErrorKind::noMicrophone);
  }

  friend bool operator==(const AudioRecorderError& a, const AudioRecorderError& b) {
    return a.kind() == b.kind();
  }
};

}  // namespace sayl
