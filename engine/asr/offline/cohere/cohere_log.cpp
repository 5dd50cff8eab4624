#include "engine/asr/offline/cohere/cohere_log.h"

namespace corvane {

const AppLogger& cohereLog() {
  static const AppLogger logger("CoherePipeline");
  return logger;
}

}  // namespace corvane
