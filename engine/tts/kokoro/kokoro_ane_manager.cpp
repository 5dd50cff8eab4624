#include "engine/tts/kokoro/kokoro_ane_manager.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/mandarin_custom_lexicon.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/kokoro_ane_synthesizer.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "platform/audio/wav_image.h"
#include "platform/error/error.h"

namespace corvane {
namespace {

constexpr std::string_view kBnnsWarning =
    "This OS build has a known Apple BNNS bug that can intermittently crash Kokoro synthesis "
    "(EXC_BAD_ACCESS in libBNNS) regardless of compute-unit routing. macOS 26.6 fixes it; on iOS "
    "the 26.6 line still crashes.";

bool hasBnnsDefect(const KokoroAneManager::SystemVersion& version) {
  return version.major == 26 && (version.minor == 4 || version.minor == 5);
}

// Continuation bytes are the only ones that start no scalar.
std::int64_t scalarCount(std::string_view text) {
  std::int64_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The duration model divides by the speed: zero, a negative or a non-number would come back as
// frames the runtime seems to have miscomputed.
void checkSpeed(float speed) {
  if (std::isfinite(speed) && speed > 0.0F) return;
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, speed);
  throw KokoroAneError::inputProcessingFailed("speed must be a positive number, got " +
                                              std::string(text, written.ptr));
}

void checkStop(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

std::vector<std::uint8_t> wavOf(const KokoroAneSynthesisResult& result) {
  try {
    return platform::audio::pcm16WavImage(result.samples, result.sampleRate, false);
  } catch (const std::exception& error) {
    throw KokoroAneError::audioConversionFailed(error.what());
  }
}

std::shared_ptr<KokoroAneModelStore> storeFor(KokoroAneManager::Options& options) {
  if (options.store) return std::move(options.store);
  if (options.v3Pins) {
    return std::make_shared<KokoroAneModelStore>(std::move(options.directory), options.computeUnits,
                                                 options.variant, std::move(*options.v3Pins),
                                                 options.systemVersion);
  }
  return std::make_shared<KokoroAneModelStore>(std::move(options.directory), options.computeUnits,
                                               options.variant);
}

}  // namespace

KokoroAneManager::KokoroAneManager() : KokoroAneManager(Options{}) {}

KokoroAneManager::KokoroAneManager(Options options)
    : logger_("KokoroAneManager"),
      store_(storeFor(options)),
      variant_(options.variant),
      systemVersion_(options.systemVersion),
      defaultVoice_(options.defaultVoice
                        ? std::move(*options.defaultVoice)
                        : std::string(KokoroAneVariants::defaultVoice(options.variant))),
      englishLexiconCache_(std::make_unique<LexiconAssetCache>()) {}

KokoroAneManager::~KokoroAneManager() = default;

void KokoroAneManager::initialize(const std::optional<std::set<std::string>>& preloadVoices,
                                  std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (hasBnnsDefect(systemVersion_)) logger_.warning(kBnnsWarning);
  store_->loadIfNeeded(stop);
  switch (variant_) {
    case KokoroAneVariant::english:
      prepareEnglishFrontendLocked();
      break;
    case KokoroAneVariant::spanish:
      store_->loadSpanishLexicon();
      break;
    case KokoroAneVariant::french:
      store_->loadFrenchG2P();
      // The shared multilingual model reads the default cache folder, so its files go there.
      KokoroAneResourceDownloader::ensureMultilingualG2PModels();
      break;
    case KokoroAneVariant::mandarin:
    case KokoroAneVariant::japanese:
      // Their front ends are large and load on first use.
      break;
  }
  if (!preloadVoices) return;
  for (const std::string& voice : *preloadVoices) {
    checkStop(stop);
    store_->voicePack(voice);
  }
}

bool KokoroAneManager::isLoaded() const { return store_->isLoaded(); }

std::string KokoroAneManager::defaultVoice() const {
  const std::lock_guard lock(mutex_);
  return defaultVoice_;
}

void KokoroAneManager::setDefaultVoice(std::string voice) {
  const std::lock_guard lock(mutex_);
  defaultVoice_ = std::move(voice);
}

void KokoroAneManager::setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon) {
  const std::lock_guard lock(mutex_);
  store_->setMandarinCustomLexicon(lexicon);
}

void KokoroAneManager::setEnglishCustomLexicon(std::map<std::string, std::string> lexicon) {
  const std::lock_guard lock(mutex_);
  englishCustomLexicon_ = std::move(lexicon);
  englishPhonemizer_.reset();
}

void KokoroAneManager::cleanup() {
  const std::lock_guard lock(mutex_);
  store_->unload();
  englishPhonemizer_.reset();
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailed(
    std::string_view text, const std::optional<std::string>& voice, float speed,
    std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizeDetailedLocked(text, voice, speed, stop);
}

std::vector<std::uint8_t> KokoroAneManager::synthesize(std::string_view text,
                                                       const std::optional<std::string>& voice,
                                                       float speed, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return wavOf(synthesizeDetailedLocked(text, voice, speed, stop));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailedFromPhonemes(
    std::string_view phonemes, const std::optional<std::string>& voice, float speed,
    std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizePhonemeChunkLocked(phonemes, std::nullopt, voice, speed, stop);
}

std::vector<std::uint8_t> KokoroAneManager::synthesizeFromPhonemes(
    std::string_view phonemes, const std::optional<std::string>& voice, float speed,
    std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return wavOf(synthesizePhonemeChunkLocked(phonemes, std::nullopt, voice, speed, stop));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizePhonemeChunk(
    std::string_view phonemes, const std::optional<std::string>& normalizedText,
    const std::optional<std::string>& voice, float speed, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizePhonemeChunkLocked(phonemes, normalizedText, voice, speed, stop);
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailedLocked(
    std::string_view text, const std::optional<std::string>& voice, float speed,
    const std::stop_token& stop) {
  checkSpeed(speed);
  FrontEndResult front = frontEndLocked(text, stop);
  const std::vector<std::string> chunks =
      chunkText(front.phonemes, static_cast<int>(KokoroAneConstants::maxPhonemeLength),
                defaultChunkBreakCharacters(), true);
  if (chunks.size() < 2) {
    return synthesizePhonemeChunkLocked(front.phonemes, front.normalizedText, voice, speed, stop);
  }
  std::vector<KokoroAneSynthesisResult> results;
  results.reserve(chunks.size());
  for (const std::string& chunk : chunks) {
    checkStop(stop);
    results.push_back(synthesizePhonemeChunkLocked(chunk, std::nullopt, voice, speed, stop));
  }
  KokoroAneSynthesisResult joined = KokoroAneSynthesisResult::concatenate(results);
  joined.normalizedText = std::move(front.normalizedText);
  joined.phonemes = std::move(front.phonemes);
  return joined;
}

KokoroAneSynthesisResult KokoroAneManager::synthesizePhonemeChunkLocked(
    std::string_view phonemes, const std::optional<std::string>& normalizedText,
    const std::optional<std::string>& voice, float speed, const std::stop_token& stop) {
  checkSpeed(speed);
  store_->loadIfNeeded(stop);
  const std::shared_ptr<const KokoroAneVocab> vocab = store_->vocabulary();
  const std::shared_ptr<const KokoroAneVoicePack> pack =
      store_->voicePack(voice ? *voice : defaultVoice_);
  const std::vector<std::int32_t> inputIds = vocab->encode(phonemes);
  const KokoroAneVoicePack::Styles styles = pack->styles(scalarCount(phonemes));
  KokoroAneSynthesisResult result =
      store_->version() == KokoroAneVersion::v3
          ? store_->synthesizeV3(inputIds, styles.styleS, styles.styleTimbre, speed, stop)
          : KokoroAneSynthesizer::synthesize(inputIds, styles.styleS, styles.styleTimbre, speed,
                                             store_->stageModels(), stop);
  result.normalizedText = normalizedText;
  result.phonemes = std::string(phonemes);
  return result;
}

}  // namespace corvane
