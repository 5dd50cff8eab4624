#pragma once

#include "engine/foundation/asr_config.h"

namespace corvane {

// The configuration for model versions whose blank token is 1024 (the others use 8192).
ASRConfig withBlankId1024(ASRConfig config);

}  // namespace corvane
