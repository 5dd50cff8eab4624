#include "engine/asr/offline/canary/canary_config.h"

#include "engine/models/model_names.h"

namespace corvane {

std::string_view canaryEncoderName(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::int4:
      return ModelNames::Canary::encoderInt4;
    case CanaryPrecision::fp16:
      return ModelNames::Canary::encoder;
    case CanaryPrecision::int8:
      return ModelNames::Canary::encoderInt8;
  }
  return ModelNames::Canary::encoder;
}

std::string_view canaryDecoderName(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::int4:
      return ModelNames::Canary::decoderInt4;
    case CanaryPrecision::fp16:
      return ModelNames::Canary::decoder;
    case CanaryPrecision::int8:
      return ModelNames::Canary::decoderInt8;
  }
  return ModelNames::Canary::decoder;
}

platform::ml::MLComputeUnits canaryComputeUnits(CanaryPrecision precision) {
  return precision == CanaryPrecision::int8 ? platform::ml::MLComputeUnits::cpuOnly
                                            : platform::ml::MLComputeUnits::cpuAndNeuralEngine;
}

}  // namespace corvane
