// The synthesizer's entry points that name a built-in voice: they need the store itself.
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_loaded_models.h"
#include "engine/tts/pockettts/pocket_tts_model_store.h"
#include "engine/tts/pockettts/pocket_tts_synthesis.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

PocketTtsModelStore& requireModelStore(PocketTtsModelStore* store) {
  if (store == nullptr) {
    throw PocketTTSError::processingFailed("PocketTtsSynthesizer requires a model store context.");
  }
  return *store;
}

}  // namespace

SynthesisResult synthesize(PocketTtsModelStore* store, const std::string& text,
                           const std::string& voice, const SynthesisOptions& options,
                           const PocketTtsSeedSource& seeds) {
  auto& modelStore = requireModelStore(store);
  const auto voiceData = modelStore.voiceData(voice);
  const auto models = PocketTtsLoadedModels::of(modelStore);
  return synthesize(&models, text, *voiceData, options, seeds);
}

PocketTtsFrameStream synthesizeStreaming(PocketTtsModelStore* store, const std::string& text,
                                         const std::string& voice, const SynthesisOptions& options,
                                         const PocketTtsSeedSource& seeds) {
  auto& modelStore = requireModelStore(store);
  const auto voiceData = modelStore.voiceData(voice);
  const auto models = PocketTtsLoadedModels::of(modelStore);
  return synthesizeStreaming(&models, text, *voiceData, options, seeds);
}

}  // namespace corvane::PocketTtsSynthesizer
