#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_state_engine.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class PocketTtsModelStore;

// What the synthesizer reads of a model store, taken in one read so that a call sees one
// consistent set. Anything the store has not loaded is absent.
struct PocketTtsLoadedModels {
  using Model = std::shared_ptr<const platform::ml::MLModel>;

  PocketTtsModelPlacement placement = PocketTtsModelPlacement::gpu;
  std::shared_ptr<const PocketTtsConstantsBundle> constantsBundle;
  Model condStepModel;
  Model condPrefillModel;
  Model flowlmStepModel;
  Model flowDecoderModel;
  Model mimiDecoderModel;
  std::optional<PocketTtsLayerKeys> condLayerKeys;
  std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
  std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
  std::optional<PocketTtsMimiKeys> mimiDecoderKeysCache;
  std::optional<std::filesystem::path> languageRootDirectory;
  std::optional<PocketTtsStateModels> stateModelsStore;

  static PocketTtsLoadedModels of(const PocketTtsModelStore& store);
};

// `part` when loaded; PocketTTSError modelNotFound with `message` otherwise.
template <typename Part>
const Part& requiredPart(const Part& part, const char* message) {
  if (!part) throw PocketTTSError::modelNotFound(message);
  return part;
}

}  // namespace corvane
