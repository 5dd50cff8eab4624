#include "engine/tts/pockettts/pocket_tts_session_factory.h"

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_loaded_models.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_prefill.h"
#include "engine/tts/pockettts/pocket_tts_session.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

std::unique_ptr<PocketTtsSession> started(PocketTtsSession::Setup setup) {
  auto session = std::make_unique<PocketTtsSession>(std::move(setup));
  session->start();
  return session;
}

}  // namespace

const PocketTtsLoadedModels& requireStore(const PocketTtsLoadedModels* store) {
  if (store == nullptr) {
    throw PocketTTSError::processingFailed("PocketTtsSynthesizer requires a model store context.");
  }
  return *store;
}

std::unique_ptr<PocketTtsSession> makeStateSession(const PocketTtsLoadedModels* store,
                                                   const PocketTtsVoiceData& voiceData,
                                                   std::optional<std::uint64_t> seed,
                                                   std::int64_t maxTokensPerChunk,
                                                   float temperature, PocketTtsLanguage language,
                                                   const PocketTtsSeedSource& seeds) {
  const auto& models = requireStore(store);
  const auto& constants = requiredPart(models.constantsBundle, "PocketTTS constants not loaded");
  const auto& stateModels =
      requiredPart(models.stateModelsStore, "PocketTTS state models not loaded");
  const auto& mimiModel =
      requiredPart(models.mimiDecoderModel, "PocketTTS mimi_decoder model not loaded");
  const auto& mimiKeys =
      requiredPart(models.mimiDecoderKeysCache, "PocketTTS mimi_decoder keys not discovered");
  const auto& folder =
      requiredPart(models.languageRootDirectory, "PocketTTS repository not loaded");

  PocketTtsSession::Setup setup;
  setup.mimiModel = mimiModel;
  setup.mimiKeys = *mimiKeys;
  setup.mimiState = loadMimiInitialState(*folder, mimiKeys->stateShapes);
  setup.constants = constants;
  setup.bosEmb = makeBosEmbeddingArray(constants->bosEmbedding);
  const std::uint64_t seedValue = seed ? *seed : seeds();
  setup.temperature = temperature;
  setup.language = language;
  setup.voiceCachePosition = cachePositionAfterVoice(voiceData);
  setup.maxTokensPerChunk = chunkTokenLimit(maxTokensPerChunk, setup.voiceCachePosition);
  setup.rng = SeededRNG(seedValue);
  setup.stateModels = *stateModels;
  setup.stateVoiceData = voiceData;
  return started(std::move(setup));
}

std::unique_ptr<PocketTtsSession> makeSession(const PocketTtsLoadedModels* store,
                                              const PocketTtsVoiceData& voiceData,
                                              std::optional<std::uint64_t> seed, float temperature,
                                              PocketTtsLanguage language,
                                              const PocketTtsSeedSource& seeds) {
  const auto& models = requireStore(store);
  if (models.placement == PocketTtsModelPlacement::aneState) {
    return makeStateSession(store, voiceData, seed, PocketTtsConstants::sessionTokensPerChunk,
                            temperature, language, seeds);
  }
  PocketTtsSession::Setup setup;
  const auto& constants = requiredPart(models.constantsBundle, "PocketTTS constants not loaded");
  setup.condModel = requiredPart(models.condStepModel, "PocketTTS cond_step model not loaded");
  setup.stepModel = requiredPart(models.flowlmStepModel, "PocketTTS flowlm_step model not loaded");
  setup.flowModel =
      requiredPart(models.flowDecoderModel, "PocketTTS flow_decoder model not loaded");
  setup.mimiModel =
      requiredPart(models.mimiDecoderModel, "PocketTTS mimi_decoder model not loaded");
  setup.condLayerKeys =
      *requiredPart(models.condLayerKeys, "PocketTTS cond_step layer keys not discovered");
  setup.useCondPrefill = models.condPrefillModel && models.condPrefillLayerKeys;
  setup.condPrefillModel = setup.useCondPrefill ? models.condPrefillModel : setup.condModel;
  setup.condPrefillLayerKeys = models.condPrefillLayerKeys;
  setup.flowlmLayerKeys =
      *requiredPart(models.flowlmLayerKeys, "PocketTTS flowlm_step layer keys not discovered");
  const auto& mimiKeys =
      requiredPart(models.mimiDecoderKeysCache, "PocketTTS mimi_decoder keys not discovered");
  const auto& folder =
      requiredPart(models.languageRootDirectory, "PocketTTS repository not loaded");
  setup.mimiKeys = *mimiKeys;

  setup.mimiState = loadMimiInitialState(*folder, mimiKeys->stateShapes);
  setup.constants = constants;
  setup.bosEmb = makeBosEmbeddingArray(constants->bosEmbedding);
  const std::uint64_t seedValue = seed ? *seed : seeds();

  // The voice alone: a snapshot when it has one, else its prompt after bos_before_voice.
  auto voiceCache = prefillKVCache(
      voiceData, {}, constants->bosBeforeVoice,
      {*setup.condModel, *setup.condLayerKeys, setup.condPrefillModel.get(),
       setup.condPrefillLayerKeys ? &*setup.condPrefillLayerKeys : nullptr, setup.useCondPrefill});
  // A model without cache outputs leaves no position counter: currentKVCachePosition refuses it.
  const std::int64_t position = currentKVCachePosition(voiceCache.positions);
  synthesizerLogger().info("Session voice prefill at position " +
                           platform::text::integerText(position));
  setup.voiceKVSnapshot = std::move(voiceCache);
  setup.temperature = temperature;
  setup.language = language;
  setup.voiceCachePosition = position;
  setup.maxTokensPerChunk = chunkTokenLimit(PocketTtsConstants::sessionTokensPerChunk, position);
  setup.rng = SeededRNG(seedValue);
  return started(std::move(setup));
}

}  // namespace corvane::PocketTtsSynthesizer
