#include <filesystem>
#include <string>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/cohere_log.h"
#include "engine/asr/offline/cohere/cohere_pipeline.h"
#include "engine/asr/offline/decimal_text.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "platform/json/json.h"
#include "platform/ml/ml_model.h"

namespace corvane {

std::string_view CoherePipeline::fileName(DecoderVariant variant) {
  return variant == DecoderVariant::v2 ? "cohere_decoder_cache_external_v2.mlmodelc"
                                       : "cohere_decoder_cache_external.mlmodelc";
}

bool CoherePipeline::usesFixedLengthMask(DecoderVariant variant) {
  return variant == DecoderVariant::v2;
}

CoherePipeline::LoadedModels CoherePipeline::loadModels(
    const std::filesystem::path& encoderFolder, const std::filesystem::path& decoderFolder,
    const std::filesystem::path& vocabularyFolder, DecoderVariant variant,
    platform::ml::MLComputeUnits computeUnits) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  const std::filesystem::path encoderUrl = encoderFolder / "cohere_encoder.mlmodelc";
  const std::filesystem::path decoderUrl = decoderFolder / fileName(variant);
  std::error_code error;
  if (!std::filesystem::exists(decoderUrl, error)) {
    throw CohereAsrError::modelNotFound(
        "Decoder not found at " + decoderUrl.string() +
        " (variant: " + (variant == DecoderVariant::v2 ? "v2" : "v1") + ").");
  }
  LoadedModels models;
  models.decoderVariant = variant;
  cohereLog().info("Loading encoder from " + encoderUrl.string());
  models.encoder = platform::ml::MLModel::loadAsync(encoderUrl, configuration).get();
  cohereLog().info("Loading decoder from " + decoderUrl.string());
  models.decoder = platform::ml::MLModel::loadAsync(decoderUrl, configuration).get();
  if (!models.decoder->modelDescription().input("k_cache_0")) {
    throw CohereAsrError::decodingFailed("Decoder at " + decoderUrl.string() +
                                         " is not cache-external (missing k_cache_0).");
  }
  models.vocabulary = loadCohereVocabulary(vocabularyFolder);
  return models;
}

CohereVocabulary loadCohereVocabulary(const std::filesystem::path& folder) {
  const auto document = platform::json::JsonDocument::parseFile((folder / "vocab.json").string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
  const auto members = root.members();
  CohereVocabulary vocabulary;
  for (const auto& [key, value] : members) {
    if (!value.isString()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
  }
  for (const auto& [key, value] : members) {
    if (const auto id = parseTokenIdKey(key)) vocabulary.insert_or_assign(*id, *value.asString());
  }
  cohereLog().info("Loaded vocabulary with " +
                   decimalText(static_cast<long long>(vocabulary.size())) + " tokens");
  return vocabulary;
}

}  // namespace corvane
