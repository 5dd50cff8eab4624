#pragma once

#include <string>

#include "platform/error/error.h"

namespace sayl {

enum class RecordingControllerErrorKind { modelNotDownloaded, noModelSelected, recorderInUse };

// The recording controller's own refusals; what() is the text the user reads.
class RecordingControllerError : public platform::KindedError<RecordingControllerErrorKind> {
 public:
  // "Model "<name>" is not downloaded", the name as it is.
  static RecordingControllerError modelNotDownloaded(const std::string& name);
  static RecordingControllerError noModelSelected();
  static RecordingControllerError recorderInUse();

 private:
  using KindedError::KindedError;
};

}  // namespace sayl
