#pragma once

#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/streaming/unified_config.h"
#include "engine/models/engine_variants.h"

namespace sayl {

// The live recognizers' settings are the engine's own types: one definition, so that a field the
// engine adds reaches the application without a copy to keep in step.
using UnifiedConfig = corvane::UnifiedConfig;
using UnifiedEncoderPrecision = corvane::UnifiedEncoderPrecision;
using NemotronChunkSize = corvane::NemotronChunkSize;

}  // namespace sayl
