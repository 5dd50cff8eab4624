#include "engine/tts/styletts2/styletts2_manager.h"

#include <set>

#include "engine/foundation/audio_converter.h"
#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_mel_extractor.h"
#include "engine/tts/styletts2/styletts2_model_store.h"
#include "engine/tts/styletts2/styletts2_resource_downloader.h"
#include "engine/tts/styletts2/styletts2_synthesizer.h"
#include "engine/tts/styletts2/styletts2_text_cleaner.h"

namespace corvane {

StyleTTS2Manager::StyleTTS2Manager(std::optional<std::filesystem::path> directory,
                                   platform::ml::MLComputeUnits computeUnits,
                                   StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      graphemeToPhoneme_(std::move(graphemeToPhoneme)) {}

StyleTTS2Manager::~StyleTTS2Manager() = default;

std::unique_ptr<StyleTTS2Manager> StyleTTS2Manager::create(
    std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits) {
  auto manager = std::make_unique<StyleTTS2Manager>(std::move(directory), computeUnits);
  manager->initialize();
  return manager;
}

bool StyleTTS2Manager::isAvailable() const {
  const std::lock_guard lock(mutex_);
  return synthesizer_ != nullptr;
}

void StyleTTS2Manager::initialize() {
  const std::lock_guard lock(mutex_);
  if (synthesizer_) return;
  logger_.info(
      "StyleTTS2 phonemizer mirrors Kokoro: Misaki lexicon-cache lookup first, BART G2P CoreML "
      "for OOV. Pass IPA directly via synthesize(ipa:...) when you have a higher-quality "
      "phonemizer.");
  auto store = std::make_shared<StyleTTS2ModelStore>(directory_, computeUnits_);
  store->loadIfNeeded();
  store_ = store;
  StyleTTS2ResourceDownloader::ensureG2PAssets(directory_);
  const std::filesystem::path lexiconFolder = StyleTTS2ResourceDownloader::ensureLexiconCache();
  // Tests hand in their own G2P; the process-wide model loads here so the first word does not
  // pay for it.
  if (!graphemeToPhoneme_) G2PModel::shared().loadIfNeeded();
  std::set<std::string> allowed(StyleTTS2TextCleaner::symbols().begin(),
                                StyleTTS2TextCleaner::symbols().end());
  LexiconAssetCache cache;
  std::shared_ptr<const PhonemeLexicon> lower;
  std::shared_ptr<const PhonemeLexicon> caseSensitive;
  try {
    cache.load(lexiconFolder, allowed);
    lower = cache.wordToPhonemes();
    caseSensitive = cache.caseSensitiveWordToPhonemes();
    logger_.info("Loaded Misaki lexicon cache: " + std::to_string(lower->size()) +
                 " lower entries, " + std::to_string(caseSensitive->size()) +
                 " case-sensitive entries");
  } catch (const std::exception& error) {
    logger_.warning(std::string("Lexicon cache load failed (") + error.what() +
                    "); falling back to G2P-only path");
    lower.reset();
    caseSensitive.reset();
  }
  phonemizer_.emplace(lower, caseSensitive, graphemeToPhoneme_);
  melExtractor_ = std::make_unique<StyleTTS2MelExtractor>(
      StyleTTS2Constants::melNFFT, StyleTTS2Constants::melWinLength,
      StyleTTS2Constants::melHopLength, StyleTTS2Constants::nMels,
      StyleTTS2Constants::melSampleRate, StyleTTS2Constants::melMean, StyleTTS2Constants::melStd,
      StyleTTS2Constants::melLogEps);
  synthesizer_ = std::make_unique<StyleTTS2Synthesizer>(store);
  logger_.info("StyleTTS2 ready (compute units: " +
               platform::ml::computeUnitsDescription(computeUnits_) + ")");
}

StyleTTS2Manager::ReferenceMel StyleTTS2Manager::referenceMelLocked(
    const std::filesystem::path& referenceAudio) const {
  if (!melExtractor_) throw StyleTTS2Error::notInitialized();
  std::vector<float> samples;
  try {
    samples = AudioConverter(static_cast<double>(StyleTTS2Constants::sampleRate))
                  .resampleAudioFile(referenceAudio);
  } catch (const std::exception& error) {
    throw StyleTTS2Error::unsupportedReferenceAudio(error.what());
  }
  auto mel = melExtractor_->extract(samples);
  return {std::move(mel.mel), mel.frames};
}

StyleTTS2Manager::ReferenceMel StyleTTS2Manager::referenceMel(
    const std::filesystem::path& referenceAudio) {
  const std::lock_guard lock(mutex_);
  return referenceMelLocked(referenceAudio);
}

std::vector<float> StyleTTS2Manager::synthesize(const std::string& text,
                                                const std::filesystem::path& referenceAudio,
                                                std::uint64_t seed, float alpha, float beta) {
  const std::lock_guard lock(mutex_);
  if (!phonemizer_) throw StyleTTS2Error::notInitialized();
  const StyleTTS2Phonemizer phonemizer = *phonemizer_;
  const std::string phonemes = phonemizer.phonemize(text);
  const std::vector<std::string> pieces =
      chunkText(phonemes, StyleTTS2Constants::maxTokenLength, defaultChunkBreakCharacters(), false);
  if (!synthesizer_) throw StyleTTS2Error::notInitialized();
  const ReferenceMel mel = referenceMelLocked(referenceAudio);
  if (pieces.size() < 2) {
    return synthesizer_->synthesize(StyleTTS2TextCleaner::encode(phonemes, true), mel.mel,
                                    mel.frames, seed, alpha, beta);
  }
  std::vector<float> samples;
  for (const std::string& piece : pieces) {
    const auto audio = synthesizer_->synthesize(StyleTTS2TextCleaner::encode(piece, true), mel.mel,
                                                mel.frames, seed, alpha, beta);
    samples.insert(samples.end(), audio.begin(), audio.end());
  }
  return samples;
}

std::vector<float> StyleTTS2Manager::synthesizeIpa(const std::string& ipa,
                                                   const std::filesystem::path& referenceAudio,
                                                   std::uint64_t seed, float alpha, float beta) {
  const std::lock_guard lock(mutex_);
  if (!melExtractor_ || !synthesizer_) throw StyleTTS2Error::notInitialized();
  const ReferenceMel mel = referenceMelLocked(referenceAudio);
  return synthesizer_->synthesize(StyleTTS2TextCleaner::encode(ipa, true), mel.mel, mel.frames,
                                  seed, alpha, beta);
}

std::vector<float> StyleTTS2Manager::synthesizeTokenIds(const std::vector<std::int32_t>& tokenIds,
                                                        const std::filesystem::path& referenceAudio,
                                                        std::uint64_t seed, float alpha,
                                                        float beta) {
  const std::lock_guard lock(mutex_);
  if (!melExtractor_ || !synthesizer_) throw StyleTTS2Error::notInitialized();
  const ReferenceMel mel = referenceMelLocked(referenceAudio);
  return synthesizer_->synthesize(tokenIds, mel.mel, mel.frames, seed, alpha, beta);
}

std::vector<float> StyleTTS2Manager::synthesizeTokenIds(const std::vector<std::int32_t>& tokenIds,
                                                        const ReferenceMel& referenceMel,
                                                        std::uint64_t seed, float alpha,
                                                        float beta) {
  const std::lock_guard lock(mutex_);
  if (!synthesizer_) throw StyleTTS2Error::notInitialized();
  return synthesizer_->synthesize(tokenIds, referenceMel.mel, referenceMel.frames, seed, alpha,
                                  beta);
}

void StyleTTS2Manager::cleanup() {
  const std::lock_guard lock(mutex_);
  if (store_) store_->unload();
  store_.reset();
  phonemizer_.reset();
  melExtractor_.reset();
  synthesizer_.reset();
}

}  // namespace corvane
