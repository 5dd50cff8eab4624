#include "engine/tts/chatterbox/chatterbox_nano_manager.h"

#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/tts/chatterbox/chatterbox_nano_synthesizer.h"
#include "engine/tts/chatterbox/chatterbox_timing_line.h"

namespace corvane {

namespace {

const AppLogger& chatterboxNanoManagerLogger() {
  static const AppLogger logger("ChatterboxNanoManager");
  return logger;
}

}  // namespace

void ChatterboxNanoManager::initialize(const ProgressHandler& progressHandler) {
  const std::lock_guard lock(mutex_);
  initializeLocked(progressHandler);
}

bool ChatterboxNanoManager::isInitialized() const {
  const std::lock_guard lock(mutex_);
  return models_.has_value();
}

void ChatterboxNanoManager::initializeLocked(const ProgressHandler& progressHandler) {
  if (models_) return;
  models_ = ChatterboxNanoModels::load(modelsDirectory_, outputCapacity_, progressHandler);
  chatterboxNanoManagerLogger().info(
      "Chatterbox Nano models ready (" +
      std::string(ChatterboxNanoOutputCapacities::rawValue(outputCapacity_)) + " capacity)");
}

ChatterboxNanoManager::Audio ChatterboxNanoManager::synthesize(std::string_view text, int topK,
                                                               std::uint64_t seed,
                                                               float temperature, float topP,
                                                               float repetitionPenalty,
                                                               std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  initializeLocked({});
  const ChatterboxNanoSynthesizer synthesizer(*models_);
  ChatterboxNanoSynthesizer::Output output =
      synthesizer.synthesize(text, topK, seed, temperature, topP, repetitionPenalty, stop);
  chatterboxNanoManagerLogger().info(chatterboxTimingLine(
      output.samples.size(), output.tokenCount, output.prefillSeconds, output.decodeSeconds,
      output.decodeSteps, output.flowSeconds, output.vocoderSeconds));
  return {std::move(output.samples), 24000};
}

}  // namespace corvane
