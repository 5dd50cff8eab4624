#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <exception>
#include <utility>

#include "engine/tts/frontend/english_text_normalizer.h"
#include "engine/tts/frontend/french_g2p.h"
#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/japanese_cutlet.h"
#include "engine/tts/frontend/japanese_g2p.h"
#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/nemo_text_normalizer.h"
#include "engine/tts/frontend/spanish_g2p.h"
#include "engine/tts/kokoro/kokoro_ane_manager.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_phoneme_text.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/error/error.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using KokoroAnePhonemeText::replacingFlaps;
using KokoroAnePhonemeText::requirePhonemes;

// The vocabulary's symbols that are neither letters, numbers nor white space: the punctuation
// the English phonemizer may keep.
std::set<std::string> punctuationOf(const KokoroAneVocab& vocab) {
  std::set<std::string> punctuation;
  for (const auto& [symbol, id] : vocab.map()) {
    std::int32_t offset = 0;
    UChar32 scalar = 0;
    U8_NEXT(symbol.data(), offset, static_cast<std::int32_t>(symbol.size()), scalar);
    if (scalar < 0) continue;
    const bool letterOrNumber = (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    if (!letterOrNumber && !u_isUWhiteSpace(scalar)) punctuation.insert(symbol);
  }
  return punctuation;
}

std::set<std::string> symbolsOf(const KokoroAneVocab& vocab) {
  std::set<std::string> symbols;
  for (const auto& entry : vocab.map()) symbols.insert(entry.first);
  return symbols;
}

}  // namespace

KokoroAneManager::FrontEndResult KokoroAneManager::frontEnd(std::string_view text,
                                                            std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return frontEndLocked(text, stop);
}

std::string KokoroAneManager::phonemize(std::string_view text, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return frontEndLocked(text, stop).phonemes;
}

std::string KokoroAneManager::phonemizeEnglish(std::string_view text) {
  const std::lock_guard lock(mutex_);
  prepareEnglishFrontendLocked();
  return englishPhonemesLocked(EnglishTextNormalizer::normalize(text));
}

void KokoroAneManager::prepareEnglishFrontend() {
  const std::lock_guard lock(mutex_);
  prepareEnglishFrontendLocked();
}

KokoroAneManager::FrontEndResult KokoroAneManager::frontEndLocked(std::string_view text,
                                                                  const std::stop_token& stop) {
  switch (variant_) {
    case KokoroAneVariant::mandarin: {
      store_->loadIfNeeded(stop);
      std::string normalized =
          NemoTextNormalizer::normalize(text, NemoTextNormalizer::Language::mandarin);
      // Pinyin or other romanized input is spoken as it stands.
      if (!MandarinG2P::containsHanzi(normalized)) return {std::nullopt, std::move(normalized)};
      std::string phonemes = store_->loadMandarinG2P()->phonemize(normalized);
      return {std::move(normalized), std::move(phonemes)};
    }
    case KokoroAneVariant::japanese: {
      if (!text.empty() && KokoroAnePhonemeText::looksLikePhonemes(text)) {
        return {std::nullopt, std::string(text)};
      }
      std::string normalized = NemoTextNormalizer::normalize(
          JapaneseCutlet::normalizeText(text), NemoTextNormalizer::Language::japanese);
      std::string phonemes = store_->loadJapaneseG2P()->phonemize(normalized);
      return {std::move(normalized), std::move(phonemes)};
    }
    case KokoroAneVariant::spanish: {
      std::string normalized =
          NemoTextNormalizer::normalize(text, NemoTextNormalizer::Language::spanish);
      const auto lexicon = store_->loadSpanishLexicon();
      std::string phonemes = requirePhonemes(SpanishG2P::phonemize(normalized, *lexicon), text);
      return {std::move(normalized), std::move(phonemes)};
    }
    case KokoroAneVariant::french: {
      std::string normalized =
          NemoTextNormalizer::normalize(text, NemoTextNormalizer::Language::french);
      std::string phonemes = requirePhonemes(store_->loadFrenchG2P()->phonemize(normalized), text);
      return {std::move(normalized), std::move(phonemes)};
    }
    case KokoroAneVariant::english:
      break;
  }
  std::string normalized = EnglishTextNormalizer::normalize(text);
  std::string phonemes = englishPhonemesLocked(normalized);
  return {std::move(normalized), std::move(phonemes)};
}

std::string KokoroAneManager::englishPhonemesLocked(std::string_view normalizedText) {
  return replacingFlaps(loadEnglishPhonemizer()->phonemize(normalizedText));
}

void KokoroAneManager::prepareEnglishFrontendLocked() {
  if (englishFrontendReady_) return;
  // The shared G2P model reads the default cache folder, so its files go there.
  KokoroAneResourceDownloader::ensureSharedG2PAssets();
  G2PModel::shared().loadIfNeeded();
  KokoroAneResourceDownloader::ensureEnglishLexicon(store_->directory());
  englishFrontendReady_ = true;
}

std::shared_ptr<const KokoroAneEnglishPhonemizer> KokoroAneManager::degradedEnglishPhonemizer(
    const std::set<std::string>& allowedPunctuation) const {
  const auto none = std::make_shared<const PhonemeLexicon>();
  return std::make_shared<const KokoroAneEnglishPhonemizer>(none, none, englishCustomLexicon_,
                                                            allowedPunctuation);
}

void KokoroAneManager::logEnglishLexiconUnavailable(const std::exception& error) const {
  logger_.warning(std::string("English lexicon unavailable (") + error.what() +
                  "); using BART G2P only");
}

std::shared_ptr<const KokoroAneEnglishPhonemizer> KokoroAneManager::loadEnglishPhonemizer() {
  if (englishPhonemizer_) return englishPhonemizer_;
  std::shared_ptr<const KokoroAneVocab> vocab;
  try {
    store_->loadIfNeeded();
    vocab = store_->vocabulary();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    logEnglishLexiconUnavailable(error);
    return degradedEnglishPhonemizer({});
  }
  const std::set<std::string> punctuation = punctuationOf(*vocab);
  // The downloader reports a lexicon it cannot fetch; each call asks again, so a lexicon that
  // arrives later is picked up.
  const std::optional<fs::path> lexiconFile =
      KokoroAneResourceDownloader::ensureEnglishLexicon(store_->directory());
  if (!lexiconFile) return degradedEnglishPhonemizer(punctuation);
  try {
    englishLexiconCache_->load(lexiconFile->parent_path(), symbolsOf(*vocab));
  } catch (const std::exception& error) {
    logEnglishLexiconUnavailable(error);
    return degradedEnglishPhonemizer(punctuation);
  }
  const LexiconAssetCache::Lexicons lexicons = englishLexiconCache_->lexicons();
  englishPhonemizer_ = std::make_shared<const KokoroAneEnglishPhonemizer>(
      lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes, englishCustomLexicon_,
      punctuation);
  return englishPhonemizer_;
}

}  // namespace corvane
