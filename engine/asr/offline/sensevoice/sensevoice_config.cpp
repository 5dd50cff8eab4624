#include "engine/asr/offline/sensevoice/sensevoice_config.h"

#include "engine/models/model_names.h"

namespace corvane {

std::string_view rawValue(SenseVoiceEncoderPrecision precision) {
  switch (precision) {
    case SenseVoiceEncoderPrecision::int8:
      return "int8";
    case SenseVoiceEncoderPrecision::fp32:
      return "fp32";
    case SenseVoiceEncoderPrecision::fp16:
      break;
  }
  return "fp16";
}

std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecisionFromRawValue(
    std::string_view text) {
  for (const auto precision : {SenseVoiceEncoderPrecision::fp16, SenseVoiceEncoderPrecision::int8,
                               SenseVoiceEncoderPrecision::fp32}) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

std::string_view senseVoiceEncoderName(SenseVoiceEncoderPrecision precision) {
  switch (precision) {
    case SenseVoiceEncoderPrecision::int8:
      return ModelNames::SenseVoice::modelInt8;
    case SenseVoiceEncoderPrecision::fp32:
      return ModelNames::SenseVoice::modelFp32;
    case SenseVoiceEncoderPrecision::fp16:
      break;
  }
  return ModelNames::SenseVoice::model;
}

platform::ml::MLComputeUnits senseVoiceEncoderComputeUnits(SenseVoiceEncoderPrecision precision) {
  return precision == SenseVoiceEncoderPrecision::fp32
             ? platform::ml::MLComputeUnits::all
             : platform::ml::MLComputeUnits::cpuAndNeuralEngine;
}

}  // namespace corvane
