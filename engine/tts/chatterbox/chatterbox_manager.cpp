#include "engine/tts/chatterbox/chatterbox_manager.h"

#include "engine/foundation/app_logger.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_synthesizer.h"
#include "engine/tts/chatterbox/chatterbox_timing_line.h"

namespace corvane {

namespace {

const AppLogger& chatterboxManagerLogger() {
  static const AppLogger logger("ChatterboxManager");
  return logger;
}

}  // namespace

void ChatterboxManager::initialize(const ProgressHandler& progressHandler) {
  const std::lock_guard lock(mutex_);
  initializeLocked(progressHandler);
}

bool ChatterboxManager::isInitialized() const {
  const std::lock_guard lock(mutex_);
  return models_.has_value();
}

void ChatterboxManager::initializeLocked(const ProgressHandler& progressHandler) {
  if (models_) return;
  models_ = ChatterboxModels::load(modelsDirectory_, progressHandler);
  chatterboxManagerLogger().info("Chatterbox Multilingual models ready");
}

ChatterboxManager::Audio ChatterboxManager::synthesize(
    std::string_view text, std::string_view language, std::uint64_t seed, float cfgWeight,
    float temperature, float repetitionPenalty, float minP, float topP, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  initializeLocked({});
  const ChatterboxSynthesizer synthesizer(*models_);
  ChatterboxSynthesizer::Output output = synthesizer.synthesize(
      text, language, seed, cfgWeight, temperature, repetitionPenalty, minP, topP, stop);
  chatterboxManagerLogger().info(chatterboxTimingLine(
      output.samples.size(), output.tokenCount, output.prefillSeconds, output.decodeSeconds,
      output.decodeSteps, output.flowSeconds, output.vocoderSeconds));
  return {std::move(output.samples), 24000};
}

}  // namespace corvane
