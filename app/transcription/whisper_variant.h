#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "whisper/decoding/model_variant.h"

namespace sayl {

// The Whisper model sizes are the Whisper engine's; `description` comes with them.
using ModelVariant = larkspur::ModelVariant;

// The hub repository of the Whisper engine's converted models: one folder per model, named
// after the catalogue's internal names.
inline constexpr std::string_view whisperModelRepository = "ferrowindinc/larkspur-coreml";

std::span<const ModelVariant> allModelVariants();

// The size a catalogue internal name names ("openai_whisper-large-v3-v20240930" is large-v3):
// after removing every "openai_whisper-", the longest description that the rest equals or starts
// with followed by "-" or "_". None when no size matches.
std::optional<ModelVariant> whisperVariant(std::string_view internalName);

// Where a Whisper model's tokenizer lives below the model's folder: "models/openai/whisper-" + the
// size's description.
std::string tokenizerSubPath(ModelVariant variant);

}  // namespace sayl
