#include "engine/models/model_names.h"

#include <array>

namespace corvane {
namespace {

using ModelNames::makeNameSet;
using ModelNames::NameSet;

constexpr std::array kParakeetEncoderPrecisions{ParakeetEncoderPrecision::int8,
                                                ParakeetEncoderPrecision::int8V2,
                                                ParakeetEncoderPrecision::int4};

struct LocalVqeCombination {
  LocalVqeVariant variant;
  LocalVqeChunk chunk;
};

// The order in which a variant tag is looked up.
constexpr std::array kLocalVqeCombinations{
    LocalVqeCombination{LocalVqeVariant::v13, LocalVqeChunk::realtime16ms},
    LocalVqeCombination{LocalVqeVariant::v13, LocalVqeChunk::batch256ms},
    LocalVqeCombination{LocalVqeVariant::v12, LocalVqeChunk::realtime16ms},
    LocalVqeCombination{LocalVqeVariant::v12, LocalVqeChunk::batch256ms},
};

std::string_view modelStem(LocalVqeVariant variant) {
  return variant == LocalVqeVariant::v13 ? "localvqe-v1.3-4.8M" : "localvqe-v1.2-1.3M";
}

std::string_view tagStem(LocalVqeVariant variant) {
  return variant == LocalVqeVariant::v13 ? "v1.3" : "v1.2";
}

std::string_view chunkText(LocalVqeChunk chunk) {
  return chunk == LocalVqeChunk::realtime16ms ? "16ms" : "256ms";
}

}  // namespace

std::span<const ParakeetEncoderPrecision> allParakeetEncoderPrecisions() {
  return kParakeetEncoderPrecisions;
}

std::string_view rawValue(ParakeetEncoderPrecision precision) {
  switch (precision) {
    case ParakeetEncoderPrecision::int8:
      return "int8";
    case ParakeetEncoderPrecision::int8V2:
      return "int8-v2";
    case ParakeetEncoderPrecision::int4:
      return "int4";
  }
  return "int8";
}

std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(
    std::string_view text) {
  for (ParakeetEncoderPrecision precision : kParakeetEncoderPrecisions) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

std::string_view encoderFile(ParakeetEncoderPrecision precision) {
  switch (precision) {
    case ParakeetEncoderPrecision::int8:
      return ModelNames::ASR::encoderFile;
    case ParakeetEncoderPrecision::int8V2:
      return ModelNames::ASR::encoderV2File;
    case ParakeetEncoderPrecision::int4:
      return ModelNames::ASR::encoderInt4File;
  }
  return ModelNames::ASR::encoderFile;
}

namespace ModelNames {

NameSet makeNameSet(std::initializer_list<std::string_view> names) {
  NameSet result;
  for (std::string_view name : names) result.emplace(name);
  return result;
}

const NameSet& CuaS1Forms::requiredModels() {
  static const NameSet set = makeNameSet({modelFile});
  return set;
}

const NameSet& ASR::requiredModelsV2() {
  static const NameSet set =
      makeNameSet({preprocessorFile, encoderFile, decoderFile, jointDecisionFile});
  return set;
}

const NameSet& ASR::requiredModelsTdtCtc110m() {
  static const NameSet set = makeNameSet({preprocessorFile, decoderFile, jointDecisionFile});
  return set;
}

NameSet ASR::requiredModels(ParakeetEncoderPrecision precision) {
  return makeNameSet(
      {preprocessorFile, corvane::encoderFile(precision), decoderFile, jointDecisionV3File});
}

const NameSet& CTC::requiredModels() {
  static const NameSet set = makeNameSet({melSpectrogramFile, audioEncoderFile});
  return set;
}

const NameSet& SenseVoice::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, modelFile});
  return set;
}

NameSet SenseVoice::requiredModelsForVariant(const std::optional<std::string>& variant) {
  std::string_view model = modelFile;
  if (variant == "int8") {
    model = modelInt8File;
  } else if (variant == "fp32") {
    model = modelFp32File;
  }
  return makeNameSet({preprocessorFile, model});
}

const NameSet& CampPlus::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, modelFile});
  return set;
}

const NameSet& FsmnVad::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, modelFile});
  return set;
}

NameSet Canary::requiredModels(CanaryPrecision precision) {
  std::string_view encoderName = encoderInt4;
  std::string_view decoderName = decoderInt4;
  if (precision == CanaryPrecision::fp16) {
    encoderName = encoder;
    decoderName = decoder;
  } else if (precision == CanaryPrecision::int8) {
    encoderName = encoderInt8;
    decoderName = decoderInt8;
  }
  NameSet set = makeNameSet({preprocessorFile, projectionFile, vocabularyFile});
  set.insert(std::string(encoderName) + ".mlmodelc");
  set.insert(std::string(decoderName) + ".mlmodelc");
  return set;
}

const NameSet& ParaformerZh::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, encoderFile, encoderInt8File,
                                          cifAlphasFile, decoderFile, decoderInt8File});
  return set;
}

const NameSet& TDTJa::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, encoderFile, decoderFile, jointFile});
  return set;
}

const NameSet& VAD::requiredModels() {
  static const NameSet set = makeNameSet({modelFile});
  return set;
}

std::string LocalVQE::compiledModelFile(LocalVqeVariant variant, LocalVqeChunk chunk) {
  return std::string(modelStem(variant)) + "-" + std::string(chunkText(chunk)) + ".mlmodelc";
}

std::string LocalVQE::variantTag(LocalVqeVariant variant, LocalVqeChunk chunk) {
  return std::string(tagStem(variant)) + "-" + std::string(chunkText(chunk));
}

NameSet LocalVQE::allModelFiles() {
  NameSet set;
  for (const auto& combination : kLocalVqeCombinations) {
    set.insert(compiledModelFile(combination.variant, combination.chunk));
  }
  return set;
}

NameSet LocalVQE::requiredModels(const std::optional<std::string>& variant) {
  if (variant) {
    for (const auto& combination : kLocalVqeCombinations) {
      if (variantTag(combination.variant, combination.chunk) == *variant) {
        return {compiledModelFile(combination.variant, combination.chunk)};
      }
    }
  }
  return allModelFiles();
}

const NameSet& ParakeetEOU::requiredModels() {
  static const NameSet set =
      makeNameSet({encoderFile, decoderFile, jointDecisionFile, vocabularyFile});
  return set;
}

const NameSet& NemotronStreaming::requiredModels() {
  static const NameSet set = makeNameSet({preprocessorFile, encoderFile, decoderFile, jointFile,
                                          decoderJointFile, tokenizerFile, metadataFile});
  return set;
}

std::string ParakeetUnified::offlineEncoderFile(UnifiedEncoderPrecision precision) {
  return std::string(precision == UnifiedEncoderPrecision::int8 ? offlineEncoderInt8File
                                                                : offlineEncoderFp16File);
}

std::string ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision precision,
                                                  std::string_view chunkConfiguration) {
  return "parakeet_unified_encoder_streaming_" + std::string(chunkConfiguration) +
         (precision == UnifiedEncoderPrecision::int8 ? "_int8.mlmodelc" : ".mlmodelc");
}

NameSet ParakeetUnified::requiredModels(const std::optional<std::string>& variant) {
  NameSet set = makeNameSet({decoderFile, jointDecisionFile, vocabularyFile, metadataFile});
  // Only the offline encoder belongs to the set: the streaming encoders depend on the chunk
  // configuration the recognizer is started with.
  if (variant && variant->starts_with("offline")) {
    set.insert(offlineEncoderFile(variant->ends_with("fp16") ? UnifiedEncoderPrecision::fp16
                                                             : UnifiedEncoderPrecision::int8));
  }
  return set;
}

const NameSet& CohereTranscribe::requiredModels() {
  static const NameSet set = makeNameSet({encoderFile, decoderCacheExternalV2File, vocabularyFile});
  return set;
}

const NameSet& CohereTranscribe::requiredModelsV1() {
  static const NameSet set = makeNameSet({encoderFile, decoderCacheExternalFile, vocabularyFile});
  return set;
}

}  // namespace ModelNames
}  // namespace corvane
