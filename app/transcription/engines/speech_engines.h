#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/transcription/engines/cohere_engine.h"
#include "app/transcription/engines/parakeet_engine.h"
#include "app/transcription/engines/progress_handler.h"
#include "app/transcription/engines/streaming_recognizer_configs.h"
#include "app/transcription/engines/streaming_recognizers.h"
#include "app/transcription/engines/whisper_engine.h"

namespace sayl {

// Every way the transcription service reaches the speech packages, as factories, so the
// application wires the real engines and tests wire doubles. The factories and the objects they
// make are called on the engines' own threads, never on the caller's; each may throw its engine's
// errors.
struct SpeechEngines {
  // Builds a Whisper engine with its model and tokenizer loaded from the settings' folders.
  std::function<std::unique_ptr<WhisperEngine>(const WhisperEngineSettings&)> makeWhisper;

  std::shared_ptr<ParakeetEngine> parakeet;

  // The Cohere pipeline, made once, without models.
  std::function<std::unique_ptr<CoherePipelineEngine>(const CohereMelConfig&)> makeCoherePipeline;

  std::function<std::unique_ptr<NemotronStreamingRecognizer>(NemotronChunkSize)> makeNemotron;
  std::function<std::unique_ptr<UnifiedStreamingRecognizer>(const UnifiedConfig&,
                                                            UnifiedEncoderPrecision)>
      makeUnified;
  // Makes sure the multilingual variant for `language` and `chunkMilliseconds` is complete in
  // the engine's own models folder; returns the variant's folder.
  std::function<std::filesystem::path(const std::string& language, int chunkMilliseconds,
                                      const EngineProgressHandler&)>
      downloadMultilingualVariant;
  std::function<std::shared_ptr<const NemotronMultilingualModelSet>(const std::filesystem::path&)>
      loadMultilingualModels;
  std::function<std::unique_ptr<NemotronMultilingualRecognizer>()> makeMultilingual;
};

}  // namespace sayl
