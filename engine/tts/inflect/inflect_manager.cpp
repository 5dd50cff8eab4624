#include "engine/tts/inflect/inflect_manager.h"

#include <exception>

#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_model_store.h"
#include "engine/tts/inflect/inflect_symbols.h"
#include "engine/tts/inflect/inflect_synthesizer.h"
#include "engine/tts/styletts2/styletts2_resource_downloader.h"
#include "platform/error/error.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

using platform::ml::MLComputeUnits;

// Unicode space separators and the tab: the blanks a chunk may end with, line breaks excepted.
bool isSpaceOrTab(char32_t scalar) {
  return scalar == U'\t' || scalar == U' ' || scalar == U'\u00A0' || scalar == U'\u1680' ||
         (scalar >= U'\u2000' && scalar <= U'\u200A') || scalar == U'\u202F' ||
         scalar == U'\u205F' || scalar == U'\u3000';
}

}  // namespace

InflectManager::InflectManager(InflectVariant variant,
                               std::optional<std::filesystem::path> directory,
                               MLComputeUnits computeUnits, float noiseScale, float speed,
                               StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme)
    : variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      noiseScale_(noiseScale),
      speed_(speed),
      graphemeToPhoneme_(std::move(graphemeToPhoneme)) {}

InflectManager::~InflectManager() = default;

std::unique_ptr<InflectManager> InflectManager::downloadAndCreate(
    InflectVariant variant, std::optional<std::filesystem::path> directory,
    MLComputeUnits computeUnits) {
  auto manager = std::make_unique<InflectManager>(variant, std::move(directory), computeUnits,
                                                  InflectConstants::defaultNoiseScale,
                                                  InflectConstants::defaultSpeed);
  manager->initialize();
  return manager;
}

void InflectManager::initialize(const ProgressHandler& progressHandler,
                                const TransferContext& context) {
  const std::lock_guard lock(mutex_);
  if (synthesizer_) return;
  auto store = std::make_shared<InflectModelStore>(variant_, directory_, computeUnits_);
  store->loadIfNeeded(progressHandler, context);
  store_ = store;
  synthesizer_ = std::make_unique<InflectSynthesizer>(store, variant_);
  available_ = true;
  try {
    loadFrontEndLocked();
  } catch (const std::exception& error) {
    logger_.warning(std::string("English frontend load failed (") + error.what() +
                    "); text synthesis unavailable, use synthesize(ipa:). Detail: " + error.what());
    phonemizer_.emplace(std::make_shared<const PhonemeLexicon>(),
                        std::make_shared<const PhonemeLexicon>(), graphemeToPhoneme_);
  }
}

void InflectManager::loadFrontEndLocked() {
  StyleTTS2ResourceDownloader::ensureG2PAssets(directory_);
  const std::filesystem::path lexiconFolder = StyleTTS2ResourceDownloader::ensureLexiconCache();
  // A G2P function handed in replaces the process-wide model, which then need not load.
  if (!graphemeToPhoneme_) G2PModel::shared().loadIfNeeded();
  LexiconAssetCache cache;
  cache.load(lexiconFolder, InflectSymbols::allowedTokens());
  const LexiconAssetCache::Lexicons lexicons = cache.lexicons();
  phonemizer_.emplace(lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes,
                      graphemeToPhoneme_);
  logger_.info(
      "Inflect " + std::string(rawValue(variant_)) + " ready \u2014 lexicon " +
      platform::text::integerText(static_cast<std::int64_t>(lexicons.wordToPhonemes->size())) +
      " entries, compute " + platform::ml::computeUnitsDescription(computeUnits_));
}

std::vector<float> InflectManager::synthesize(std::string_view text, std::uint64_t noiseSeed,
                                              std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (!phonemizer_) throw InflectError::notInitialized();
  const StyleTTS2Phonemizer phonemizer = *phonemizer_;
  std::string phonemes;
  try {
    phonemes = phonemizer.phonemize(text);
  } catch (const std::exception& error) {
    throw InflectError::phonemizationFailed(error.what());
  }
  return synthesizeIpaLocked(phonemes, noiseSeed, stop);
}

std::vector<float> InflectManager::synthesizeIpa(std::string_view ipa, std::uint64_t noiseSeed,
                                                 std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizeIpaLocked(ipa, noiseSeed, stop);
}

std::vector<float> InflectManager::synthesizeIpaLocked(std::string_view ipa,
                                                       std::uint64_t noiseSeed,
                                                       const std::stop_token& stop) const {
  if (!synthesizer_) throw InflectError::notInitialized();
  const std::vector<std::string> chunks =
      chunkText(ipa, InflectConstants::maxPhonemeChunkChars, defaultChunkBreakCharacters(), false);
  if (chunks.empty()) throw InflectError::inputProcessingFailed("no speakable phonemes in input");
  std::vector<float> output;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    if (stop.stop_requested()) throw platform::CancellationError();
    const std::vector<std::int32_t> ids =
        InflectSymbols::intersperseBlank(InflectSymbols::encode(chunks[index]));
    // A chunk without a known symbol is skipped; the pause after the one before still counts.
    if (ids.size() < 2) continue;
    if (index > 0) output.insert(output.end(), pauseSamplesAfter(chunks[index - 1]), 0.0F);
    // Wraps around at the top of the 64-bit range, as the seed arithmetic always has.
    const std::uint64_t seed = noiseSeed + index;
    const std::vector<float> audio = synthesizer_->synthesize(ids, seed, noiseScale_, speed_);
    output.insert(output.end(), audio.begin(), audio.end());
  }
  if (output.empty()) throw InflectError::inputProcessingFailed("synthesis produced no audio");
  return output;
}

void InflectManager::cleanup() {
  const std::lock_guard lock(mutex_);
  if (store_) store_->unload();
  available_ = false;
  store_.reset();
  synthesizer_.reset();
  phonemizer_.reset();
}

int InflectManager::pauseSamplesAfter(std::string_view chunk) {
  std::u32string scalars = platform::text::utf32(chunk);
  while (!scalars.empty() && isSpaceOrTab(scalars.back())) scalars.pop_back();
  if (scalars.empty()) return 1920;
  switch (scalars.back()) {
    case U'?':
      return 6720;
    case U'!':
      return 5760;
    case U'.':
      return 5280;
    case U';':
      return 3840;
    case U':':
      return 3120;
    case U',':
      return 2160;
    default:
      return 1920;
  }
}

}  // namespace corvane
