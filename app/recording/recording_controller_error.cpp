#include "app/recording/recording_controller_error.h"

namespace sayl {

RecordingControllerError RecordingControllerError::modelNotDownloaded(const std::string& name) {
  return RecordingControllerError(RecordingControllerErrorKind::modelNotDownloaded,
                                  "Model \"" + name + "\" is not downloaded");
}

RecordingControllerError RecordingControllerError::noModelSelected() {
  return RecordingControllerError(RecordingControllerErrorKind::noModelSelected,
                                  "No transcription model selected");
}

RecordingControllerError RecordingControllerError::recorderInUse() {
  return RecordingControllerError(RecordingControllerErrorKind::recorderInUse,
                                  "Sayl is already recording");
}

}  // namespace sayl
