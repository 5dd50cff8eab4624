#include "engine/asr/offline/paraformer/paraformer_config.h"

#include "engine/models/model_names.h"

namespace corvane {

std::string_view rawValue(ParaformerPrecision precision) {
  return precision == ParaformerPrecision::int8 ? "int8" : "fp16";
}

std::optional<ParaformerPrecision> paraformerPrecisionFromRawValue(std::string_view text) {
  if (text == "fp16") return ParaformerPrecision::fp16;
  if (text == "int8") return ParaformerPrecision::int8;
  return std::nullopt;
}

std::string_view paraformerEncoderName(ParaformerPrecision precision) {
  return precision == ParaformerPrecision::int8 ? ModelNames::ParaformerZh::encoderInt8
                                                : ModelNames::ParaformerZh::encoder;
}

std::string_view paraformerDecoderName(ParaformerPrecision precision) {
  return precision == ParaformerPrecision::int8 ? ModelNames::ParaformerZh::decoderInt8
                                                : ModelNames::ParaformerZh::decoder;
}

}  // namespace corvane
