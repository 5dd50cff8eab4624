#include "engine/tts/pockettts/pocket_tts_loaded_models.h"

#include "engine/tts/pockettts/pocket_tts_model_store.h"

namespace corvane {

PocketTtsLoadedModels PocketTtsLoadedModels::of(const PocketTtsModelStore& store) {
  PocketTtsLoadedModels loaded;
  loaded.placement = store.placement();
  loaded.constantsBundle = store.constantsBundle();
  loaded.condStepModel = store.condStepModel();
  loaded.condPrefillModel = store.condPrefillModel();
  loaded.flowlmStepModel = store.flowlmStepModel();
  loaded.flowDecoderModel = store.flowDecoderModel();
  loaded.mimiDecoderModel = store.mimiDecoderModel();
  loaded.condLayerKeys = store.condLayerKeys();
  loaded.condPrefillLayerKeys = store.condPrefillLayerKeys();
  loaded.flowlmLayerKeys = store.flowlmLayerKeys();
  loaded.mimiDecoderKeysCache = store.mimiDecoderKeysCache();
  loaded.languageRootDirectory = store.languageRootDirectory();
  loaded.stateModelsStore = store.stateModelsStore();
  return loaded;
}

}  // namespace corvane
