#include <utility>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/transcription_error.h"
#include "app/transcription/whisper_result_assembly.h"

namespace sayl {

QCoro::Task<void> EngineTranscriptionService::loadWhisper(std::filesystem::path folder,
                                                          EngineProgressHandler progress) {
  if (progress) progress(0.3);
  WhisperEngineSettings settings;
  settings.modelFolder = folder;
  settings.tokenizerFolder = folder;
  settings.computeOptions =
      WhisperComputeOptions{.melCompute = WhisperComputeUnits::cpuAndGPU,
                            .audioEncoderCompute = WhisperComputeUnits::cpuAndGPU,
                            .textDecoderCompute = WhisperComputeUnits::cpuAndNeuralEngine,
                            .prefillCompute = WhisperComputeUnits::cpuOnly};
  settings.verbose = true;
  settings.logLevel = WhisperLogLevel::info;
  settings.download = true;
  settings.useBackgroundDownloadSession = false;

  auto build = onBatchEngine([makeWhisper = environment_.engines.makeWhisper, settings] {
    return std::shared_ptr<WhisperEngine>(makeWhisper(settings));
  });
  std::shared_ptr<WhisperEngine> engine = co_await std::move(build);
  larkspur_ = engine;
  if (progress) progress(0.9);

  // One second of silence through the whole decode path; the engine reports no error here.
  auto warmUp = onBatchEngine([engine] {
    engine->transcribeArrays({std::vector<float>(16000, 0.0f)}, whisperWarmUpOptions());
  });
  co_await std::move(warmUp);
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeWithWhisper(
    std::filesystem::path url, std::stop_token stop) {
  if (!larkspur_) throw TranscriptionError::noModelLoaded();
  auto transcription = onBatchEngine([engine = larkspur_, url, stop] {
    return engine->transcribeFile(url, whisperDecodingOptions(), stop);
  });
  const std::vector<WhisperTranscription> results = co_await std::move(transcription);
  co_return assembleWhisperResult(results, languageHint_);
}

}  // namespace sayl
