#pragma once

#include "engine/foundation/app_logger.h"

namespace corvane {

// The Cohere recognizer's logger, category "CoherePipeline"; only loading writes to it.
const AppLogger& cohereLog();

}  // namespace corvane
