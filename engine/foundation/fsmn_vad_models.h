#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/models/download_progress.h"

namespace platform::ml {
class MLModel;
}  // namespace platform::ml

namespace corvane {

class AppLogger;

// The FSMN voice-activity model pair: a preprocessor that turns a waveform into 400-value
// feature frames every 10 ms, and a scorer that gives class scores for every frame.
struct FsmnVadModels {
  static constexpr std::string_view preprocessorName = "FsmnVadPreprocessor";
  static constexpr std::string_view scorerName = "FsmnVad";

  std::shared_ptr<platform::ml::MLModel> preprocessor;
  std::shared_ptr<platform::ml::MLModel> scorer;

  // Loads both from a model folder: "<name>.mlmodelc", or "<name>.mlpackage" compiled first.
  // The preprocessor runs on the CPU only, the scorer on CPU and Neural Engine. Throws
  // ASRError(processingFailed) "FSMN-VAD model not found: <name>" when neither exists; load and
  // compile errors pass through.
  static FsmnVadModels load(const std::filesystem::path& modelFolder);
  // Both compiled models are in the folder.
  static bool modelsExist(const std::filesystem::path& modelFolder);
  // "<Application Support>/Corvane/Models"; throws ModelsDirectoryError when the user has no
  // data folder (never a shared temporary folder).
  static std::filesystem::path defaultModelsDirectory();

  // In library corvane_vad_download, which brings the model downloads:
  // The model folder ("fsmn-vad" in the models directory), downloaded from the model hub unless
  // both models are there already; `forceRedownload` removes the folder first. Download errors
  // pass through.
  static std::filesystem::path download(bool forceRedownload = false,
                                        const ProgressHandler& progressHandler = {});
  // download, then load.
  static FsmnVadModels downloadAndLoad(const ProgressHandler& progressHandler = {});
};

// The logger of the FSMN loaders and detector, category "FsmnVadModels", made on first use.
const AppLogger& fsmnVadLogger();

}  // namespace corvane
