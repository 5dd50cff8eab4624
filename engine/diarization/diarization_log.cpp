#include "engine/diarization/diarization_log.h"

namespace corvane {

const AppLogger& diarizationLog() {
  static const AppLogger logger("Diarization");
  return logger;
}

}  // namespace corvane
