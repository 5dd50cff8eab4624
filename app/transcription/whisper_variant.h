#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sayl {

// The Whisper model sizes, in the Whisper engine's order.
enum class ModelVariant {
  tiny,
  tinyEn,
  base,
  baseEn,
  small,
  smallEn,
  medium,
  mediumEn,
  large,
  largev2,
  largev3
};

std::span<const ModelVariant> allModelVariants();
// "tiny", "tiny.en", ..., "large-v3".
std::string_view description(ModelVariant variant);

// The size a catalogue internal name names ("openai_whisper-large-v3-v20240930" is large-v3):
// after removing every "openai_whisper-", the longest description that the rest equals or starts
// with followed by "-" or "_". None when no size matches.
std::optional<ModelVariant> whisperVariant(std::string_view internalName);

// Where a Whisper model's tokenizer lives below the model's folder: "models/openai/whisper-" + the
// size's description.
std::string tokenizerSubPath(ModelVariant variant);

}  // namespace sayl
