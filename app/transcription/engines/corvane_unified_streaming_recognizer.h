#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/transcription/engines/streaming_recognizer_configs.h"
#include "app/transcription/engines/streaming_recognizers.h"

namespace corvane {
class StreamingUnifiedAsrManager;
}

namespace sayl {

// The live Parakeet engine on the speech engine's streaming Unified recognizer. Its models live
// in the engine's own models folder, the one the model manager downloads into.
class CorvaneUnifiedStreamingRecognizer final : public UnifiedStreamingRecognizer {
 public:
  CorvaneUnifiedStreamingRecognizer(const UnifiedConfig& config, UnifiedEncoderPrecision precision,
                                    std::filesystem::path modelsDirectory);
  ~CorvaneUnifiedStreamingRecognizer() override;

  void downloadAndLoadModels(const EngineProgressHandler& progress) override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  void processBufferedAudio() override;
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptHandler handler) override;

 private:
  std::unique_ptr<corvane::StreamingUnifiedAsrManager> recognizer_;
  std::filesystem::path modelsDirectory_;
};

}  // namespace sayl
