#include "engine/tts/luxtts/luxtts_manager.h"

#include <cstdio>
#include <exception>

#include "engine/foundation/audio_converter.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p.h"
#include "engine/tts/luxtts/luxtts_constants.h"
#include "engine/tts/luxtts/luxtts_continuation.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_model_store.h"
#include "engine/tts/luxtts/luxtts_tokenizer.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace C = LuxTtsConstants;

std::shared_ptr<const LuxTtsG2p> loadBundledG2p() { return std::make_shared<const LuxTtsG2p>(); }

}  // namespace

LuxTtsManager::LuxTtsManager(std::optional<std::filesystem::path> directory, std::string variant,
                             std::optional<platform::ml::MLComputeUnits> computeUnitsOverride,
                             G2pLoader g2pLoader)
    : directory_(std::move(directory)),
      variant_(std::move(variant)),
      computeUnitsOverride_(computeUnitsOverride),
      g2pLoader_(g2pLoader ? std::move(g2pLoader) : G2pLoader(loadBundledG2p)) {}

LuxTtsManager::~LuxTtsManager() = default;

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, std::string variant,
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride) {
  auto manager = std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant),
                                                 computeUnitsOverride);
  manager->initialize();
  return manager;
}

bool LuxTtsManager::isAvailable() const {
  const std::lock_guard lock(mutex_);
  return synthesizer_.has_value();
}

void LuxTtsManager::initialize(const ProgressHandler& progressHandler) {
  const std::lock_guard lock(mutex_);
  if (synthesizer_) return;
  auto store = std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_);
  store->loadIfNeeded(progressHandler);
  store_ = store;
  synthesizer_.emplace(AppLogger("LuxTtsSynthesizer"), std::move(store));
  logger_.info("LuxTTS ready (variant: " + variant_ + ")");
}

std::shared_ptr<const LuxTtsG2p> LuxTtsManager::englishG2p() {
  const std::lock_guard lock(mutex_);
  return englishG2pLocked();
}

std::shared_ptr<const LuxTtsG2p> LuxTtsManager::englishG2pLocked() {
  if (!g2p_) g2p_ = g2pLoader_();
  return g2p_;
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(std::string_view text,
                                                const std::filesystem::path& promptAudio,
                                                std::string_view promptText, float speed,
                                                std::uint64_t seed, std::int64_t maxRedraws,
                                                std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (!store_) throw LuxTtsError::notInitialized();
  const auto g2p = englishG2pLocked();
  const auto tokenizer = store_->loadedTokenizer();
  if (!tokenizer) throw LuxTtsError::notInitialized();
  std::vector<LuxTtsTokenId> textIds = tokenizer->tokenIds(g2p->phonemize(text));
  std::vector<LuxTtsTokenId> promptIds = tokenizer->tokenIds(g2p->phonemize(promptText));
  return synthesizeSpans(std::move(textIds), promptAudio, std::move(promptIds), seed, maxRedraws,
                         speed, LuxTtsContinuation::extraPausePositions(text), stop);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizePhonemes(
    std::string_view phonemes, const std::filesystem::path& promptAudio,
    std::string_view promptPhonemes, float speed, std::uint64_t seed, std::int64_t maxRedraws,
    std::int64_t extraPauseAllowance, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (!store_) throw LuxTtsError::notInitialized();
  const auto tokenizer = store_->loadedTokenizer();
  if (!tokenizer) throw LuxTtsError::notInitialized();
  std::vector<LuxTtsTokenId> textIds = tokenizer->tokenIds(phonemes);
  std::vector<LuxTtsTokenId> promptIds = tokenizer->tokenIds(promptPhonemes);
  return synthesizeSpans(std::move(textIds), promptAudio, std::move(promptIds), seed, maxRedraws,
                         speed, evenPauseSpread(extraPauseAllowance), stop);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizeTokenIds(
    const std::vector<LuxTtsTokenId>& tokenIds, const std::filesystem::path& promptAudio,
    const std::vector<LuxTtsTokenId>& promptTokenIds, float speed, std::uint64_t seed,
    std::int64_t maxRedraws, std::int64_t extraPauseAllowance, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  return synthesizeSpans(tokenIds, promptAudio, promptTokenIds, seed, maxRedraws, speed,
                         evenPauseSpread(extraPauseAllowance), stop);
}

void LuxTtsManager::cleanup() {
  const std::lock_guard lock(mutex_);
  if (store_) store_->unload();
  store_.reset();
  synthesizer_.reset();
}

std::vector<double> LuxTtsManager::evenPauseSpread(std::int64_t allowance) {
  std::vector<double> positions;
  for (std::int64_t index = 0; index < allowance; ++index) {
    positions.push_back((static_cast<double>(index) + 0.5) / static_cast<double>(allowance));
  }
  return positions;
}

LuxTtsSynthesisResult LuxTtsManager::synthesizeSpans(
    std::vector<LuxTtsTokenId> tokenIds, const std::filesystem::path& promptAudio,
    std::vector<LuxTtsTokenId> promptTokenIds, std::uint64_t seed, std::int64_t maxRedraws,
    float speed, std::vector<double> pausePositions, const std::stop_token& stop) {
  if (!store_ || !synthesizer_) throw LuxTtsError::notInitialized();
  const std::shared_ptr<LuxTtsModelStore> store = store_;
  const LuxTtsSynthesizer synthesizer = *synthesizer_;

  LuxTtsSpanRequest request;
  try {
    const AudioConverter converter(static_cast<double>(C::melSampleRate));
    request.promptSamples = converter.resampleAudioFile(promptAudio);
  } catch (const std::exception& error) {
    throw LuxTtsError::invalidPromptAudio("cannot load " + promptAudio.string() + ": " +
                                          error.what());
  }
  if (request.promptSamples.size() > static_cast<std::size_t>(C::maxPromptSamples)) {
    const std::string seconds = platform::text::fixedPointText(
        static_cast<double>(request.promptSamples.size()) / C::melSampleRate, 1);
    logger_.warning("LuxTTS prompt is " + seconds + " s; only the first " + std::string("5.0") +
                    " s condition the model while the whole transcript sets the duration ratio — "
                    "trim the clip and transcript to match");
  }
  const auto tokenizer = store->loadedTokenizer();
  if (!tokenizer) throw LuxTtsError::notInitialized();

  request.tokenIds = std::move(tokenIds);
  request.promptTokenIds = std::move(promptTokenIds);
  request.seed = seed;
  request.maxRedraws = maxRedraws;
  request.speed = speed;
  request.pausePositions = std::move(pausePositions);
  const LuxTtsPass pass =
      [&synthesizer](std::span<const LuxTtsTokenId> prompt, std::span<const LuxTtsTokenId> text,
                     std::span<const float> samples, std::uint64_t passSeed, float passSpeed) {
        return synthesizer.synthesize(prompt, text, samples, passSeed, passSpeed);
      };
  return luxTtsSynthesizeSpans(request, *tokenizer, pass, logger_, stop);
}

}  // namespace corvane
