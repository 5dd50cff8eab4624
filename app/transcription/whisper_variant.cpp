#include "app/transcription/whisper_variant.h"

#include <array>

namespace sayl {

namespace {

constexpr std::array<ModelVariant, 11> variants{
    ModelVariant::tiny,  ModelVariant::tinyEn,  ModelVariant::base,   ModelVariant::baseEn,
    ModelVariant::small, ModelVariant::smallEn, ModelVariant::medium, ModelVariant::mediumEn,
    ModelVariant::large, ModelVariant::largev2, ModelVariant::largev3};

constexpr std::string_view hubPrefix = "openai_whisper-";

}  // namespace

std::span<const ModelVariant> allModelVariants() { return variants; }

std::string_view description(ModelVariant variant) {
  switch (variant) {
    case ModelVariant::tiny:
      return "tiny";
    case ModelVariant::tinyEn:
      return "tiny.en";
    case ModelVariant::base:
      return "base";
    case ModelVariant::baseEn:
      return "base.en";
    case ModelVariant::small:
      return "small";
    case ModelVariant::smallEn:
      return "small.en";
    case ModelVariant::medium:
      return "medium";
    case ModelVariant::mediumEn:
      return "medium.en";
    case ModelVariant::large:
      return "large";
    case ModelVariant::largev2:
      return "large-v2";
    case ModelVariant::largev3:
      return "large-v3";
  }
  return "";
}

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
  for (const ModelVariant variant : variants) {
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
