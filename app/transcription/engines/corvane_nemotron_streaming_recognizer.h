#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/transcription/engines/streaming_recognizer_configs.h"
#include "app/transcription/engines/streaming_recognizers.h"

namespace corvane {
class StreamingNemotronAsrManager;
}

namespace sayl {

// The live English Nemotron engine on the speech engine's streaming Nemotron recognizer. Its
// models live in the engine's own models folder, the one the model manager downloads into.
class CorvaneNemotronStreamingRecognizer final : public NemotronStreamingRecognizer {
 public:
  CorvaneNemotronStreamingRecognizer(NemotronChunkSize chunkSize,
                                     std::filesystem::path modelsDirectory);
  ~CorvaneNemotronStreamingRecognizer() override;

  void downloadAndLoadModels(const EngineProgressHandler& progress) override;
  std::string processAudio(const platform::audio::PcmBuffer& buffer) override;
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptHandler handler) override;

 private:
  std::unique_ptr<corvane::StreamingNemotronAsrManager> recognizer_;
  std::filesystem::path modelsDirectory_;
};

}  // namespace sayl
