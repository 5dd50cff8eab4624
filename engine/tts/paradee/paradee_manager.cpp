#include "engine/tts/paradee/paradee_manager.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <exception>

#include "engine/tts/frontend/english_text_normalizer.h"
#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/paradee_sentences.h"
#include "engine/tts/paradee/paradee_synthesizer.h"
#include "platform/error/error.h"
#include "platform/text/replace_all.h"

namespace corvane {

namespace {

// The vocabulary's characters that are neither letters, numbers nor white space: the
// punctuation the phonemizer may keep, since the models know it.
std::set<std::string> paradeePunctuation(const KokoroAneVocab& vocab) {
  std::set<std::string> punctuation;
  for (const auto& [character, id] : vocab.map()) {
    std::int32_t offset = 0;
    UChar32 scalar = 0;
    U8_NEXT(character.data(), offset, static_cast<std::int32_t>(character.size()), scalar);
    if (scalar < 0) continue;
    const bool letterOrNumber = (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    if (!letterOrNumber && !u_isUWhiteSpace(scalar)) punctuation.insert(character);
  }
  return punctuation;
}

std::set<std::string> paradeeAllowedTokens(const KokoroAneVocab& vocab) {
  std::set<std::string> tokens;
  for (const auto& [character, id] : vocab.map()) tokens.insert(character);
  return tokens;
}

KokoroAneEnglishPhonemizer paradeeLexiconlessPhonemizer(std::set<std::string> punctuation) {
  return KokoroAneEnglishPhonemizer(nullptr, nullptr, {}, punctuation);
}

std::vector<std::string> paradeeChunks(std::string_view phonemes) {
  return chunkText(phonemes, ParadeeConstants::maxPhonemeLength, defaultChunkBreakCharacters(),
                   true);
}

}  // namespace

ParadeeManager::ParadeeManager(ParadeeVariant variant,
                               std::optional<std::filesystem::path> directory,
                               platform::ml::MLComputeUnits computeUnits, TransferContext transfer)
    : store_(variant, std::move(directory), computeUnits, std::move(transfer)) {}

ParadeeManager::~ParadeeManager() = default;

void ParadeeManager::initialize() {
  const std::lock_guard lock(mutex_);
  store_.loadIfNeeded();
  if (englishFrontendReady_) return;
  KokoroAneResourceDownloader::ensureSharedG2PAssets();
  G2PModel::shared().loadIfNeeded();
  // The lexicon is optional: without it every word goes to the G2P model, and the first text
  // tries to fetch it again.
  KokoroAneResourceDownloader::ensureEnglishLexicon();
  englishFrontendReady_ = true;
}

bool ParadeeManager::isAvailable() const { return store_.hasModels(); }

std::vector<float> ParadeeManager::synthesize(std::string_view text, float speed,
                                              std::uint64_t noiseSeed, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> chunks;
  for (const std::string& sentence : paradeeSentences(text)) {
    const std::vector<std::string> pieces = paradeeChunks(phonemizeLocked(sentence));
    chunks.insert(chunks.end(), pieces.begin(), pieces.end());
  }
  return synthesizeChunks(chunks, noiseSeed, speed, stop);
}

std::vector<float> ParadeeManager::synthesizePhonemes(std::string_view phonemes, float speed,
                                                      std::uint64_t noiseSeed,
                                                      std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizeChunks(paradeeChunks(phonemes), noiseSeed, speed, stop);
}

std::string ParadeeManager::phonemes(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return phonemizeLocked(text);
}

void ParadeeManager::cleanup() {
  const std::lock_guard lock(mutex_);
  store_.unload();
  englishPhonemizer_.reset();
}

std::string ParadeeManager::phonemizeLocked(std::string_view sentence) {
  if (!englishFrontendReady_) throw ParadeeError::notInitialized();
  const KokoroAneEnglishPhonemizer phonemizer = loadEnglishPhonemizer();
  std::string phonemes = phonemizer.phonemize(EnglishTextNormalizer::normalize(sentence));
  // The models have no symbols for the tap and the glottal stop: the nearest consonants stand
  // in for them.
  platform::text::replaceAll(phonemes, "\u027E", "T");
  platform::text::replaceAll(phonemes, "\u0294", "t");
  return phonemes;
}

std::vector<float> ParadeeManager::synthesizeChunks(const std::vector<std::string>& chunks,
                                                    std::uint64_t noiseSeed, float speed,
                                                    const std::stop_token& stop) {
  const ParadeeModelStore::Models models = store_.models();
  const std::shared_ptr<const KokoroAneVocab> vocab = store_.vocabulary();
  std::vector<float> samples;
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    if (stop.stop_requested()) throw platform::CancellationError();
    const std::vector<std::int32_t> ids = vocab->encode(chunks[index]);
    // Only the framing zeros: the chunk holds no phoneme the models know.
    if (ids.size() < 3) continue;
    const std::vector<float> audio = ParadeeSynthesizer::synthesizeChunk(
        ids, noiseSeed + index, *models.text, *models.acoustic, speed);
    samples.insert(samples.end(), audio.begin(), audio.end());
  }
  if (samples.empty()) throw ParadeeError::inputProcessingFailed("no speakable phonemes in input");
  return samples;
}

KokoroAneEnglishPhonemizer ParadeeManager::loadEnglishPhonemizer() {
  if (englishPhonemizer_) return *englishPhonemizer_;
  std::shared_ptr<const KokoroAneVocab> vocab;
  try {
    vocab = store_.vocabulary();
  } catch (const ParadeeError& error) {
    logger_.warning(std::string("English lexicon unavailable (") + error.what() +
                    "); using BART G2P only");
    return paradeeLexiconlessPhonemizer({});
  }
  std::set<std::string> punctuation = paradeePunctuation(*vocab);
  const std::optional<std::filesystem::path> lexiconFile =
      KokoroAneResourceDownloader::ensureEnglishLexicon();
  if (!lexiconFile) return paradeeLexiconlessPhonemizer(std::move(punctuation));
  try {
    englishLexiconCache_.load(lexiconFile->parent_path(), paradeeAllowedTokens(*vocab));
  } catch (const std::exception& error) {
    logger_.warning(std::string("English lexicon unavailable (") + error.what() +
                    "); using BART G2P only");
    return paradeeLexiconlessPhonemizer(std::move(punctuation));
  }
  englishPhonemizer_.emplace(englishLexiconCache_.wordToPhonemes(),
                             englishLexiconCache_.caseSensitiveWordToPhonemes(),
                             std::map<std::string, std::string>{}, punctuation);
  return *englishPhonemizer_;
}

}  // namespace corvane
