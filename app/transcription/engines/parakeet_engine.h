#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/transcription/corvane_engine.h"
#include "engine/foundation/asr_config.h"

namespace sayl {

// A loaded Parakeet TDT model set, shared by the recognizers made from it.
class ParakeetModelSet {
 public:
  virtual ~ParakeetModelSet() = default;
};

// One Parakeet TDT recognizer with its models installed. Each call starts from a fresh decoder
// state of `decoderLayers` layers and returns the recognizer's text; errors pass through. A file
// transcription asked to `stop` ends at its next model prediction with
// platform::CancellationError.
class ParakeetRecognizer {
 public:
  virtual ~ParakeetRecognizer() = default;
  virtual std::string transcribeSamples(const std::vector<float>& samples, int decoderLayers) = 0;
  virtual std::string transcribeFile(const std::filesystem::path& audio, int decoderLayers,
                                     std::stop_token stop) = 0;
};

// The speech engine's Parakeet TDT package as the transcription service uses it: model files,
// model sets and recognizers. Calls block their caller; errors are the engine's own.
class ParakeetEngine {
 public:
  virtual ~ParakeetEngine() = default;
  // Makes sure the version's int8 model files are in the engine's own models folder,
  // downloading what is missing; returns the folder. Loads nothing.
  virtual std::filesystem::path downloadModels(AsrModelVersion version) = 0;
  // Compiles and loads the version's int8 models from `folder` on the CPU and Neural Engine,
  // the preprocessor on the same units.
  virtual std::shared_ptr<ParakeetModelSet> loadModels(const std::filesystem::path& folder,
                                                       AsrModelVersion version) = 0;
  // A recognizer with `config`, initialised with `models`.
  virtual std::unique_ptr<ParakeetRecognizer> makeRecognizer(
      const corvane::ASRConfig& config, std::shared_ptr<ParakeetModelSet> models) = 0;
};

}  // namespace sayl
