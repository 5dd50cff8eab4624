#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "engine/tts/kokoro/kokoro_ane_model_store.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class KokoroAneV3Pipeline;
class KokoroAneVocab;
class KokoroAneVoicePack;

// What one load of either generation produced, committed to the store in one locked step.
struct KokoroAneModelStore::LoadedModels {
  std::map<KokoroAneStage, std::shared_ptr<platform::ml::MLModel>> models;
  std::shared_ptr<KokoroAneV3Pipeline> v3Pipeline;
  std::shared_ptr<const KokoroAneVocab> vocab;
  // v3 commits the default voice with the package.
  std::shared_ptr<const KokoroAneVoicePack> defaultVoice;
  std::filesystem::path folder;
};

}  // namespace corvane
