#include "app/transcription/vad_manager_speech_detector.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/vad_manager.h"
#include "platform/async/serial_executor.h"

namespace sayl {

namespace {

class VadManagerSpeechDetector final : public SpeechDetector {
 public:
  explicit VadManagerSpeechDetector(std::unique_ptr<corvane::VadManager> manager)
      : manager_(std::move(manager)),
        executor_(std::make_unique<platform::async::SerialExecutor>("VadManager")) {}

  QCoro::Task<std::vector<corvane::VadResult>> processSamples(std::vector<float> samples) override {
    auto job = [manager = manager_.get(), samples = std::move(samples)] {
      return manager->processSamples(std::span<const float>(samples));
    };
    co_return co_await executor_->run(std::move(job));
  }

  QCoro::Task<std::vector<corvane::VadResult>> process(std::filesystem::path audioFile) override {
    auto job = [manager = manager_.get(), audioFile = std::move(audioFile)] {
      return manager->process(audioFile);
    };
    co_return co_await executor_->run(std::move(job));
  }

  QCoro::Task<corvane::VadStreamResult> processStreamingChunk(
      std::vector<float> chunk, corvane::VadStreamState state) override {
    auto job = [manager = manager_.get(), chunk = std::move(chunk), state = std::move(state)] {
      return manager->processStreamingChunk(std::span<const float>(chunk), state,
                                            corvane::VadSegmentationConfig::defaultConfig(),
                                            /*returnSeconds=*/false, /*timeResolution=*/1);
    };
    co_return co_await executor_->run(std::move(job));
  }

  corvane::VadResult scoreStep(std::span<const float> samples,
                               const corvane::VadState& state) override {
    return manager_->processChunk(samples, state);
  }

 private:
  std::unique_ptr<corvane::VadManager> manager_;
  // Declared last: destroyed first, it lets queued calls finish while the manager still lives.
  std::unique_ptr<platform::async::SerialExecutor> executor_;
};

}  // namespace

corvane::VadConfig speechGateVadConfig() {
  corvane::VadConfig config;
  config.defaultThreshold = 0.15f;
  config.debugMode = false;
  config.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
  return config;
}

std::shared_ptr<SpeechDetector> makeVadManagerSpeechDetector(
    std::unique_ptr<corvane::VadManager> manager) {
  return std::make_shared<VadManagerSpeechDetector>(std::move(manager));
}

SpeechDetectorFactory vadManagerSpeechDetectorFactory(
    std::optional<std::filesystem::path> modelDirectory) {
  return [modelDirectory]() -> std::shared_ptr<SpeechDetector> {
    auto manager = modelDirectory
                       ? corvane::VadManager::load(speechGateVadConfig(), *modelDirectory)
                       : corvane::VadManager::load(speechGateVadConfig());
    return makeVadManagerSpeechDetector(std::move(manager));
  };
}

}  // namespace sayl
