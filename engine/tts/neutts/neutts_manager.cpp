#include "engine/tts/neutts/neutts_manager.h"

#include <algorithm>
#include <charconv>

#include "engine/foundation/app_logger.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_synthesizer.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

const AppLogger& neuTtsManagerLogger() {
  static const AppLogger logger("NeuTtsManager");
  return logger;
}

std::string wholeMilliseconds(double seconds) {
  return platform::text::integerText(static_cast<std::int64_t>(seconds * 1000));
}

}  // namespace

std::string neuTtsTimingLine(std::size_t sampleCount, int codeCount, double prefillSeconds,
                             double decodeSeconds, int decodeSteps, double codecSeconds) {
  return "Synthesized " +
         platform::text::fixedPointText(
             static_cast<double>(sampleCount) / NeuTtsConstants::sampleRate, 2) +
         "s (" + std::to_string(codeCount) + " codes): prefill " +
         wholeMilliseconds(prefillSeconds) + "ms, decode " +
         platform::text::fixedPointText(decodeSeconds * 1000 / std::max(decodeSteps, 1), 1) +
         "ms/token, codec " + wholeMilliseconds(codecSeconds) + "ms";
}

void NeuTtsManager::initialize(const ProgressHandler& progressHandler, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  initializeLocked(progressHandler, std::move(stop));
}

void NeuTtsManager::initializeLocked(const ProgressHandler& progressHandler, std::stop_token stop) {
  if (models_) return;
  models_ = NeuTtsModels::downloadAndLoad(std::nullopt, progressHandler, std::move(stop));
  available_.store(true, std::memory_order_release);
  neuTtsManagerLogger().info("NeuTTS-2E models ready");
}

NeuTtsManager::Audio NeuTtsManager::synthesize(std::string_view text, std::string_view speaker,
                                               std::string_view emotion, float temperature,
                                               int topK, std::uint64_t seed, std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  initializeLocked({}, stop);
  const NeuTtsSynthesizer synthesizer(*models_);
  NeuTtsSynthesizer::Result result =
      synthesizer.synthesize(text, speaker, emotion, temperature, topK, seed, std::move(stop));
  neuTtsManagerLogger().info(neuTtsTimingLine(result.samples.size(), result.codeCount,
                                              result.prefillSeconds, result.decodeSeconds,
                                              result.decodeSteps, result.codecSeconds));
  return {std::move(result.samples), NeuTtsConstants::sampleRate};
}

}  // namespace corvane
