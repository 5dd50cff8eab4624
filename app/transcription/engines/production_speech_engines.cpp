#include "app/transcription/engines/production_speech_engines.h"

#include <memory>

#include "app/transcription/engines/corvane_cohere_pipeline_engine.h"
#include "app/transcription/engines/corvane_nemotron_multilingual_recognizer.h"
#include "app/transcription/engines/corvane_nemotron_streaming_recognizer.h"
#include "app/transcription/engines/corvane_parakeet_engine.h"
#include "app/transcription/engines/corvane_unified_streaming_recognizer.h"
#include "app/transcription/engines/larkspur_whisper_engine.h"

namespace sayl {

SpeechEngines productionSpeechEngines(const std::filesystem::path& corvaneModelsDirectory) {
  SpeechEngines engines;
  engines.makeWhisper =
      [](const WhisperEngineSettings& settings) -> std::unique_ptr<WhisperEngine> {
    return std::make_unique<LarkspurWhisperEngine>(settings);
  };
  engines.parakeet = std::make_shared<CorvaneParakeetEngine>(corvaneModelsDirectory);
  engines.makeCoherePipeline =
      [](const CohereMelConfig& config) -> std::unique_ptr<CoherePipelineEngine> {
    return std::make_unique<CorvaneCoherePipelineEngine>(config);
  };
  engines.makeNemotron =
      [corvaneModelsDirectory](
          NemotronChunkSize chunkSize) -> std::unique_ptr<NemotronStreamingRecognizer> {
    return std::make_unique<CorvaneNemotronStreamingRecognizer>(chunkSize, corvaneModelsDirectory);
  };
  engines.makeUnified =
      [corvaneModelsDirectory](
          const UnifiedConfig& config,
          UnifiedEncoderPrecision precision) -> std::unique_ptr<UnifiedStreamingRecognizer> {
    return std::make_unique<CorvaneUnifiedStreamingRecognizer>(config, precision,
                                                               corvaneModelsDirectory);
  };
  engines.downloadMultilingualVariant =
      [corvaneModelsDirectory](const std::string& language, int chunkMilliseconds,
                               const EngineProgressHandler& progress) -> std::filesystem::path {
    return downloadCorvaneMultilingualVariant(corvaneModelsDirectory, language, chunkMilliseconds,
                                              progress);
  };
  engines.loadMultilingualModels = loadCorvaneMultilingualModels;
  engines.makeMultilingual = []() -> std::unique_ptr<NemotronMultilingualRecognizer> {
    return std::make_unique<CorvaneNemotronMultilingualRecognizer>();
  };
  return engines;
}

}  // namespace sayl
