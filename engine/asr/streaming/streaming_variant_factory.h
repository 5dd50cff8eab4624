#pragma once

#include <memory>
#include <optional>

#include "engine/asr/streaming/streaming_model_variant.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

class StreamingAsrManager;

// A new, unloaded recognizer for the variant, with the variant's geometry; the caller calls
// loadModels() next. Without a configuration every recognizer gets the default one (all compute
// units), not the recognizer's own default, so all variants start from the same settings. The
// Unified recognizers, live and offline, always run the int8 encoder.
std::unique_ptr<StreamingAsrManager> makeManager(
    StreamingModelVariant variant,
    std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt);

}  // namespace corvane
