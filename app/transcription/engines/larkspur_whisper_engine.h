#pragma once

#include <memory>

#include "app/transcription/engines/whisper_engine.h"

namespace larkspur {
class Larkspur;
struct DecodingOptions;
}  // namespace larkspur

namespace sayl {

// The application's Whisper engine on the Whisper engine's facade: built from the settings'
// model folder, which it loads at once, with the tokenizer from the tokenizer folder (fetched
// from the hub when no copy is there).
class LarkspurWhisperEngine final : public WhisperEngine {
 public:
  // Throws what the facade's construction throws (a missing model file, a tokenizer that
  // cannot be had).
  explicit LarkspurWhisperEngine(const WhisperEngineSettings& settings);
  ~LarkspurWhisperEngine() override;

  std::vector<std::optional<std::vector<WhisperTranscription>>> transcribeArrays(
      const std::vector<std::vector<float>>& arrays,
      const WhisperDecodingOptions& options) override;
  std::vector<WhisperTranscription> transcribeFile(const std::filesystem::path& audioPath,
                                                   const WhisperDecodingOptions& options,
                                                   std::stop_token stop) override;

  static larkspur::DecodingOptions decodingOptions(const WhisperDecodingOptions& options);

 private:
  std::unique_ptr<larkspur::Larkspur> larkspur_;
};

}  // namespace sayl
