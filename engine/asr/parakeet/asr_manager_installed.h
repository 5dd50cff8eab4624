#pragma once

#include <memory>
#include <optional>
#include <set>

#include "engine/asr/parakeet/asr_manager.h"
#include "platform/ml/ml_model.h"

namespace corvane {

// One installed model set as the passes see it. Never changed once made: installing or cleaning
// up swaps in a new one, so a pass keeps the set it started with.
struct AsrManager::Installed {
  std::optional<AsrModels> asrModels;
  std::shared_ptr<platform::ml::MLModel> preprocessor;
  // Null for a fused front end.
  std::shared_ptr<platform::ml::MLModel> encoder;
  std::shared_ptr<platform::ml::MLModel> decoder;
  std::shared_ptr<platform::ml::MLModel> joint;
  std::shared_ptr<const ParakeetVocabulary> vocabulary;
  std::set<int> punctuationTokenIds;

  bool isAvailable() const;
  // The empty-decode retry applies to the v3-family versions only.
  bool retriesEmptyDecodes() const { return asrModels && isV3Family(asrModels->version()); }
};

}  // namespace corvane
