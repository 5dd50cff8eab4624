#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/transcription/engines/progress_handler.h"
#include "app/transcription/engines/streaming_recognizers.h"

namespace corvane {
class StreamingNemotronMultilingualAsrManager;
struct SharedNemotronMultilingualModels;
}  // namespace corvane

namespace sayl {

// The multilingual model set as the speech engine loaded it from a variant folder.
class CorvaneNemotronMultilingualModelSet final : public NemotronMultilingualModelSet {
 public:
  explicit CorvaneNemotronMultilingualModelSet(corvane::SharedNemotronMultilingualModels models);
  ~CorvaneNemotronMultilingualModelSet() override;

  const corvane::SharedNemotronMultilingualModels& models() const { return *models_; }

 private:
  std::unique_ptr<const corvane::SharedNemotronMultilingualModels> models_;
};

// The live multilingual engine on the speech engine's multilingual Nemotron recognizer.
class CorvaneNemotronMultilingualRecognizer final : public NemotronMultilingualRecognizer {
 public:
  CorvaneNemotronMultilingualRecognizer();
  ~CorvaneNemotronMultilingualRecognizer() override;

  // Takes only sets this engine loaded; another kind is a programming error and is refused.
  void loadSharedModels(std::shared_ptr<const NemotronMultilingualModelSet> models) override;
  std::string processAudio(const platform::audio::PcmBuffer& buffer) override;
  std::string flush() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptHandler handler) override;
  std::optional<std::string> detectedLanguage() override;

 private:
  std::unique_ptr<corvane::StreamingNemotronMultilingualAsrManager> recognizer_;
};

// The variant folder for `language` under `modelsDirectory`, completed from the hub when it lacks
// a file, as the engine's download does it.
std::filesystem::path downloadCorvaneMultilingualVariant(
    const std::filesystem::path& modelsDirectory, const std::string& language,
    int chunkMilliseconds, const EngineProgressHandler& progress);
std::shared_ptr<const NemotronMultilingualModelSet> loadCorvaneMultilingualModels(
    const std::filesystem::path& variantFolder);

}  // namespace sayl
