#include "engine/models/engine_variants.h"

namespace corvane {

std::string_view rawValue(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::int4:
      return "int4";
    case CanaryPrecision::fp16:
      return "fp16";
    case CanaryPrecision::int8:
      return "int8";
  }
  return "int4";
}

std::optional<CanaryPrecision> canaryPrecisionFromRawValue(std::string_view text) {
  for (CanaryPrecision precision :
       {CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8}) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

}  // namespace corvane
