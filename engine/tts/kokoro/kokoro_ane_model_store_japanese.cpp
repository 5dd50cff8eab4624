#include <string>

#include "engine/tts/frontend/japanese_g2p.h"
#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::shared_ptr<JapaneseG2P> KokoroAneModelStore::loadJapaneseG2P() {
  std::optional<fs::path> repository;
  {
    const std::lock_guard lock(mutex_);
    if (japaneseG2P_) return japaneseG2P_;
    repository = repoDirectory_;
  }
  if (variant_ != KokoroAneVariant::japanese) {
    throw KokoroAneError::inputProcessingFailed("Japanese G2P requested on a non-japanese store");
  }
  // The dictionaries sit beside the models but do not need them, so text can be phonemized
  // before (or without) a model load.
  const fs::path folder = repository
                              ? *repository
                              : KokoroAneResourceDownloader::repositoryFolder(variant_, directory_);
  const fs::path assets = KokoroAneResourceDownloader::ensureJapaneseAssets(
      folder, &JapaneseMecabDictionary::validateAsset);
  auto japanese = std::make_shared<JapaneseG2P>(assets);
  {
    const std::lock_guard lock(mutex_);
    japaneseG2P_ = japanese;
  }
  logger_.info("Loaded Japanese G2P (MeCab + Cutlet)");
  return japanese;
}

}  // namespace corvane
