#pragma once

#include "engine/foundation/app_logger.h"

namespace corvane {

// The speaker records' and diarizers' logger, category "Diarization".
const AppLogger& diarizationLog();

}  // namespace corvane
