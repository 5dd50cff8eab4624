#pragma once

#include <string>

#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/foundation/app_logger.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

// The English streaming Nemotron recognizer as far as this build has it: it carries its
// configuration and name so that the variant factory and its callers can list and choose it, but
// it cannot load models yet, so every decoding operation reports it is not initialized.
class StreamingNemotronAsrManager final : public StreamingAsrManager {
 public:
  explicit StreamingNemotronAsrManager(platform::ml::MLModelConfiguration configuration = {},
                                       NemotronChunkSize chunkSize = NemotronChunkSize::ms1120);

  platform::ml::MLModelConfiguration configuration() const { return configuration_; }
  NemotronChunkSize chunkSize() const { return chunkSize_; }

  // "Nemotron 0.6B (" + the chunk's milliseconds + "ms)".
  std::string displayName() const override;
  // Always throws: the recognizer's models cannot be run by this build.
  void loadModels() override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  void processBufferedAudio() override;
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
  std::string partialTranscript() const override;

 private:
  platform::ml::MLModelConfiguration configuration_;
  NemotronChunkSize chunkSize_;
  AppLogger logger_{"NemotronStreaming"};
};

}  // namespace corvane
