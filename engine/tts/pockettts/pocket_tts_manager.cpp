#include "engine/tts/pockettts/pocket_tts_manager.h"

#include <string_view>
#include <utility>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_loaded_models.h"
#include "engine/tts/pockettts/pocket_tts_model_store.h"
#include "engine/tts/pockettts/pocket_tts_session.h"
#include "engine/tts/pockettts/pocket_tts_session_factory.h"
#include "engine/tts/pockettts/pocket_tts_voice_cloner.h"
#include "platform/files/atomic_file.h"

namespace corvane {

PocketTtsManager::PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language,
                                   std::optional<std::filesystem::path> directory,
                                   PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                   PocketTtsComputeUnits computeUnits, PocketTtsSeedSource seeds)
    : language_(language),
      seeds_(std::move(seeds)),
      modelStore_(std::make_unique<PocketTtsModelStore>(language, std::move(directory), precision,
                                                        placement, computeUnits)),
      defaultVoice_(std::move(defaultVoice)) {}

PocketTtsManager::~PocketTtsManager() = default;

bool PocketTtsManager::isInitialized() const {
  const std::lock_guard lock(mutex_);
  return isInitialized_;
}

void PocketTtsManager::initialize() {
  modelStore_->loadIfNeeded();
  {
    const std::lock_guard lock(mutex_);
    isInitialized_ = true;
  }
  logger_.notice("PocketTtsManager initialized");
}

void PocketTtsManager::requireInitialized() const {
  if (!isInitialized()) throw PocketTTSError::modelNotFound("PocketTTS model not initialized");
}

std::string PocketTtsManager::voiceName(const std::optional<std::string>& voice) const {
  if (voice) return *voice;
  const std::lock_guard lock(mutex_);
  return defaultVoice_;
}

PocketTtsSynthesizer::SynthesisOptions PocketTtsManager::options(
    float temperature, bool deEss, std::int64_t maxTokensPerChunk) const {
  PocketTtsSynthesizer::SynthesisOptions options;
  options.temperature = temperature;
  options.deEss = deEss;
  options.maxTokensPerChunk = maxTokensPerChunk;
  options.language = language_;
  return options;
}

PocketTtsSynthesizer::SynthesisResult PocketTtsManager::synthesizeDetailed(
    const std::string& text, const std::optional<std::string>& voice, float temperature, bool deEss,
    std::int64_t maxTokensPerChunk) {
  requireInitialized();
  return PocketTtsSynthesizer::synthesize(modelStore_.get(), text, voiceName(voice),
                                          options(temperature, deEss, maxTokensPerChunk), seeds_);
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(const std::string& text,
                                                       const std::optional<std::string>& voice,
                                                       float temperature, bool deEss,
                                                       std::int64_t maxTokensPerChunk) {
  return synthesizeDetailed(text, voice, temperature, deEss, maxTokensPerChunk).audio;
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(const std::string& text,
                                                       const PocketTtsVoiceData& voiceData,
                                                       float temperature, bool deEss,
                                                       std::int64_t maxTokensPerChunk) {
  requireInitialized();
  const auto models = PocketTtsLoadedModels::of(*modelStore_);
  return PocketTtsSynthesizer::synthesize(&models, text, voiceData,
                                          options(temperature, deEss, maxTokensPerChunk), seeds_)
      .audio;
}

PocketTtsFrameStream PocketTtsManager::synthesizeStreaming(const std::string& text,
                                                           const std::optional<std::string>& voice,
                                                           float temperature,
                                                           std::int64_t maxTokensPerChunk) {
  requireInitialized();
  return PocketTtsSynthesizer::synthesizeStreaming(modelStore_.get(), text, voiceName(voice),
                                                   options(temperature, false, maxTokensPerChunk),
                                                   seeds_);
}

PocketTtsFrameStream PocketTtsManager::synthesizeStreaming(const std::string& text,
                                                           const PocketTtsVoiceData& voiceData,
                                                           float temperature,
                                                           std::int64_t maxTokensPerChunk) {
  requireInitialized();
  const auto models = PocketTtsLoadedModels::of(*modelStore_);
  return PocketTtsSynthesizer::synthesizeStreaming(
      &models, text, voiceData, options(temperature, false, maxTokensPerChunk), seeds_);
}

std::unique_ptr<PocketTtsSession> PocketTtsManager::makeSession(
    const std::optional<std::string>& voice, std::optional<std::uint64_t> seed, float temperature) {
  requireInitialized();
  const auto voiceData = modelStore_->voiceData(voiceName(voice));
  return openSession(*voiceData, seed, temperature);
}

std::unique_ptr<PocketTtsSession> PocketTtsManager::makeSession(const PocketTtsVoiceData& voiceData,
                                                                std::optional<std::uint64_t> seed,
                                                                float temperature) {
  requireInitialized();
  return openSession(voiceData, seed, temperature);
}

std::unique_ptr<PocketTtsSession> PocketTtsManager::openSession(const PocketTtsVoiceData& voiceData,
                                                                std::optional<std::uint64_t> seed,
                                                                float temperature) {
  const auto models = PocketTtsLoadedModels::of(*modelStore_);
  return PocketTtsSynthesizer::makeSession(&models, voiceData, seed, temperature, language_,
                                           seeds_);
}

void PocketTtsManager::synthesizeToFile(const std::string& text,
                                        const std::filesystem::path& outputFile,
                                        const std::optional<std::string>& voice, float temperature,
                                        bool deEss, std::int64_t maxTokensPerChunk) {
  const auto audio = synthesize(text, voice, temperature, deEss, maxTokensPerChunk);
  platform::files::writeFileAtomically(
      outputFile, std::string_view(reinterpret_cast<const char*>(audio.data()), audio.size()));
  logger_.notice("Saved synthesized audio to: " + outputFile.filename().string());
}

void PocketTtsManager::setDefaultVoice(std::string voice) {
  const std::lock_guard lock(mutex_);
  defaultVoice_ = std::move(voice);
}

void PocketTtsManager::cleanup() {
  const std::lock_guard lock(mutex_);
  isInitialized_ = false;
}

bool PocketTtsManager::isVoiceCloningAvailable() const {
  return modelStore_->isMimiEncoderAvailable();
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(const std::filesystem::path& audioFile) {
  modelStore_->loadMimiEncoderIfNeeded();
  return modelStore_->cloneVoice(audioFile);
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(std::span<const float> samples) {
  modelStore_->loadMimiEncoderIfNeeded();
  return modelStore_->cloneVoice(samples);
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(const std::filesystem::path& audioFile,
                                                const std::filesystem::path& saveTo) {
  auto voice = cloneVoice(audioFile);
  saveVoice(voice, saveTo);
  return voice;
}

void PocketTtsManager::saveVoice(const PocketTtsVoiceData& voice,
                                 const std::filesystem::path& file) {
  PocketTtsVoiceCloner::saveVoice(voice, file);
}

PocketTtsVoiceData PocketTtsManager::loadVoice(const std::filesystem::path& file) {
  return PocketTtsVoiceCloner::loadVoice(file);
}

}  // namespace corvane
