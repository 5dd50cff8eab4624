#include "engine/asr/nemotron/shared_nemotron_multilingual_models.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/asr/nemotron/decoder/multilingual_step_tensors.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The declared shape of a multi-array feature, when it has one.
const std::vector<std::int64_t>* declaredShape(const platform::ml::MLFeatureDescription* feature) {
  if (feature == nullptr || !feature->multiArrayConstraint) return nullptr;
  return &feature->multiArrayConstraint->shape;
}

[[noreturn]] void refuseModelSet(const std::string& what) {
  throw ASRError::processingFailed("Unusable multilingual model set: " + what);
}

}  // namespace

std::int64_t batchedJointFrames(const SharedNemotronMultilingualModels& models,
                                std::int64_t fallback) {
  if (!models.jointNoEncProjBatched) return fallback;
  const auto* shape =
      declaredShape(models.jointNoEncProjBatched->modelDescription().input("encoder_proj"));
  if (shape == nullptr || shape->size() < 2 || (*shape)[1] < 1) return fallback;
  return (*shape)[1];
}

void validateMultilingualModelSet(const SharedNemotronMultilingualModels& models) {
  const NemotronMultilingualStreamingConfig& config = models.config;
  if (config.chunkMelFrames < 1 || config.melFeatures < 1 || config.preEncodeCache < 0 ||
      config.totalMelFrames < config.preEncodeCache) {
    refuseModelSet("the mel geometry cannot hold the carried mel columns");
  }
  // The intake compacts at 16 chunks of samples, so that product must fit too.
  if (config.chunkMelFrames > std::numeric_limits<std::int64_t>::max() / (160 * 16)) {
    refuseModelSet("chunk_mel_frames is too large");
  }
  if (config.blankIdx < 0 || !fitsInt32(config.blankIdx) || !fitsInt32(config.defaultPromptId) ||
      config.vocabSize < 0 || !fitsInt32(config.vocabSize)) {
    refuseModelSet("an id does not fit in 32 bits");
  }
  for (const auto& [code, prompt] : config.promptDictionary) {
    if (!fitsInt32(prompt)) refuseModelSet("the prompt of " + code + " does not fit in 32 bits");
  }
  for (const std::int64_t tag : config.langTagTokenIds) {
    if (!fitsInt32(tag)) refuseModelSet("a language tag id does not fit in 32 bits");
  }
  if (config.decoderLayers < 1 || config.decoderHidden < 1 || config.encoderDim < 1) {
    refuseModelSet("the decoder or encoder sizes are not positive");
  }
  if (!models.encoder) refuseModelSet("there is no encoder");
  const auto& encoder = models.encoder->modelDescription();
  if (const auto* encoded = declaredShape(encoder.output("encoded"))) {
    if (encoded->size() != 3) refuseModelSet("\"encoded\" is not [1, D, T]");
    if ((*encoded)[1] > config.encoderDim) refuseModelSet("\"encoded\" is wider than encoder_dim");
  }
  if (const auto* projection = declaredShape(encoder.output("encoder_proj"))) {
    if (projection->size() != 3 ||
        ((*projection)[2] > 0 && (*projection)[2] != nemotronProjectionWidth)) {
      refuseModelSet("\"encoder_proj\" is not [1, T, 640]");
    }
  }
  if (models.jointNoEncProjBatched) {
    const std::int64_t k = batchedJointFrames(models, 8);
    if (const auto* logits =
            declaredShape(models.jointNoEncProjBatched->modelDescription().output("logits"))) {
      if (logits->size() != 4 || ((*logits)[1] > 0 && (*logits)[1] < k)) {
        refuseModelSet("the batched joint's logits are not [1, K, 1, V]");
      }
    }
  }
}

}  // namespace corvane
