#include "app/transcription/whisper_variant.h"

#include <array>

namespace sayl {

namespace {

constexpr std::string_view hubPrefix = "openai_whisper-";

}  // namespace

std::span<const ModelVariant> allModelVariants() { return larkspur::allModelVariants; }

std::optional<ModelVariant> whisperVariant(std::string_view internalName) {
  std::string rest;
  for (std::size_t at = 0; at < internalName.size();) {
    if (internalName.substr(at, hubPrefix.size()) == hubPrefix) {
      at += hubPrefix.size();
    } else {
      rest.push_back(internalName[at++]);
    }
  }
  std::optional<ModelVariant> best;
  std::size_t bestLength = 0;
  for (const ModelVariant variant : larkspur::allModelVariants) {
    const std::string_view text = description(variant);
    const std::string_view head = std::string_view(rest).substr(0, text.size());
    const bool matches = head == text && (rest.size() == text.size() || rest[text.size()] == '-' ||
                                          rest[text.size()] == '_');
    if (matches && (!best || text.size() > bestLength)) {
      best = variant;
      bestLength = text.size();
    }
  }
  return best;
}

std::string tokenizerSubPath(ModelVariant variant) {
  return "models/openai/whisper-" + std::string(description(variant));
}

}  // namespace sayl
