#include <exception>
#include <system_error>

#include "engine/tts/frontend/french_g2p.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/frontend/multilingual_g2p_model.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/clock/clock.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kSpanishLexiconRetryPause{300};

std::optional<std::string> frenchWordFromMultilingualModel(const std::string& word) {
  KokoroAneResourceDownloader::ensureMultilingualG2PModels();
  const auto pieces =
      MultilingualG2PModel::shared().phonemize(word, MultilingualG2PLanguage::french);
  if (!pieces) return std::nullopt;
  std::string joined;
  for (const auto& piece : *pieces) joined += piece;
  return joined;
}

}  // namespace

// The lexicon caches live in the store's models folder when it has one, so a store given a
// folder keeps everything it fetches there.
KokoroAneLexicon KokoroAneModelStore::loadLexiconCache(std::string_view name) const {
  const fs::path file = KokoroAneResourceDownloader::ensureRepositoryFile(name, directory_);
  try {
    return KokoroAneLexicon::load(file);
  } catch (...) {
    // A present file is never fetched again: one that cannot be read would stay broken.
    std::error_code ignored;
    fs::remove(file, ignored);
    logger_.warning("Removed unreadable lexicon cache " + file.string());
    throw;
  }
}

std::shared_ptr<FrenchG2P> KokoroAneModelStore::loadFrenchG2P() {
  {
    const std::lock_guard lock(mutex_);
    if (frenchG2P_) return frenchG2P_;
  }
  if (variant_ != KokoroAneVariant::french) {
    throw KokoroAneError::inputProcessingFailed("French G2P requested on a non-french store");
  }
  KokoroAneLexicon lexicon = loadLexiconCache(KokoroAneConstants::frenchLexiconCacheFile);
  const std::size_t entries = lexicon.lower.size();
  auto french = std::make_shared<FrenchG2P>(std::move(lexicon), frenchWordFromMultilingualModel);
  {
    const std::lock_guard lock(mutex_);
    frenchG2P_ = french;
  }
  logger_.info("Loaded French G2P (" + std::to_string(entries) + " lexicon entries)");
  return french;
}

std::shared_ptr<const KokoroAneLexicon> KokoroAneModelStore::loadSpanishLexicon() {
  const std::shared_ptr<const KokoroAneLexicon> empty(std::shared_ptr<void>(),
                                                      &KokoroAneLexicon::empty());
  {
    const std::lock_guard lock(mutex_);
    if (spanishLexiconCache_) return spanishLexiconCache_;
    if (spanishLexiconRetryAfter_ && clock_.now().sinceOrigin < *spanishLexiconRetryAfter_) {
      return empty;
    }
  }
  try {
    auto lexicon = std::make_shared<const KokoroAneLexicon>(
        loadLexiconCache(KokoroAneConstants::spanishLexiconCacheFile));
    {
      const std::lock_guard lock(mutex_);
      spanishLexiconCache_ = lexicon;
    }
    logger_.info("Loaded Spanish lexicon (" + std::to_string(lexicon->lower.size()) +
                 " exceptions)");
    return lexicon;
  } catch (const std::exception& error) {
    logger_.warning(std::string("Spanish lexicon unavailable (") + error.what() +
                    "); using spelling rules only");
    const std::lock_guard lock(mutex_);
    spanishLexiconRetryAfter_ = clock_.now().sinceOrigin + kSpanishLexiconRetryPause;
    return empty;
  }
}

}  // namespace corvane
