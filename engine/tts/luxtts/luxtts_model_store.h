#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
struct MLModelConfiguration;
}  // namespace platform::ml

namespace corvane {

class LuxTtsTokenizer;

// Makes sure the engine's repository folder holds every file of a backend variant, downloading
// the repository when a file is missing or a compiled model is incomplete.
namespace LuxTtsResourceDownloader {
// The repository folder ("luxtts" below the models folder; the default models folder is the
// synthesis cache's "Models"). Throws the file system's error when the default folder cannot be
// made and LuxTtsError(downloadFailed) when the download fails.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::string& variant,
                                   const ProgressHandler& progressHandler);
}  // namespace LuxTtsResourceDownloader

// Everything the engine loads from disk: text encoder, flow-matching decoder, the vocoders (one
// per frame bucket, loaded on first use) and the phoneme vocabulary. One call at a time.
class LuxTtsModelStore {
 public:
  LuxTtsModelStore(std::optional<std::filesystem::path> directory, std::string variant,
                   std::optional<platform::ml::MLComputeUnits> computeUnitsOverride);
  ~LuxTtsModelStore();

  // Finds or downloads the files, then loads the encoder, the decoder and the vocabulary; does
  // nothing once the encoder is loaded.
  void loadIfNeeded(const ProgressHandler& progressHandler);
  // Throw LuxTtsError(notInitialized) when not loaded.
  std::shared_ptr<platform::ml::MLModel> textEncoder() const;
  std::shared_ptr<platform::ml::MLModel> fmDecoder() const;
  std::shared_ptr<const LuxTtsTokenizer> tokenizer() const;
  // The loaded vocabulary, or null.
  std::shared_ptr<const LuxTtsTokenizer> loadedTokenizer() const;
  // The vocoder for 282 frames, or the one for 555 for any other bucket.
  std::shared_ptr<platform::ml::MLModel> vocoder(int bucket);
  void unload();

  const std::string& variant() const { return variant_; }
  std::optional<std::filesystem::path> repoDirectory() const;

 private:
  std::shared_ptr<platform::ml::MLModel> loadModel(
      const std::string& relativePath, const platform::ml::MLModelConfiguration& configuration);

  AppLogger logger_{"LuxTtsModelStore"};
  std::optional<std::filesystem::path> directory_;
  std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
  std::string variant_;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> repoDirectory_;
  std::shared_ptr<platform::ml::MLModel> textEncoderModel_;
  std::shared_ptr<platform::ml::MLModel> fmDecoderModel_;
  std::map<int, std::shared_ptr<platform::ml::MLModel>> vocoderModels_;
  std::shared_ptr<const LuxTtsTokenizer> loadedTokenizer_;
};

}  // namespace corvane
