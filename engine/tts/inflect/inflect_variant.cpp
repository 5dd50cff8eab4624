#include "engine/tts/inflect/inflect_variant.h"

namespace corvane {

std::string_view rawValue(InflectVariant variant) {
  return variant == InflectVariant::micro ? "micro" : "nano";
}

std::string_view subdirectory(InflectVariant variant) { return rawValue(variant); }

std::optional<InflectVariant> inflectVariantFromRawValue(std::string_view text) {
  for (const InflectVariant variant : kInflectVariants) {
    if (rawValue(variant) == text) return variant;
  }
  return std::nullopt;
}

}  // namespace corvane
