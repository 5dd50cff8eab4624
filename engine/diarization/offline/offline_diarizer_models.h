#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The whole-recording diarizer's four networks and the PLDA's between-speaker variances ψ.
struct OfflineDiarizerModels {
  static constexpr std::size_t psiValues = 128;

  std::shared_ptr<const platform::ml::MLModel> segmentationModel;
  std::shared_ptr<const platform::ml::MLModel> fbankModel;  // always on the CPU
  std::shared_ptr<const platform::ml::MLModel> embeddingModel;
  std::shared_ptr<const platform::ml::MLModel> pldaRhoModel;
  std::vector<double> pldaPsi;
  double compilationDuration = 0.0;  // seconds the find, download, load and ψ took

  // The engine's models folder; the repository lands in its "speaker-diarization" folder.
  static std::filesystem::path defaultModelsDirectory();

  // Finds or downloads the "offline" files under `folder` and loads them (the filter bank on the
  // CPU, the others with the configuration's compute units, all units without one). Throws the
  // loader's error, OfflineDiarizationError(modelNotLoaded) naming a model missing from what was
  // loaded, and what loadPldaPsi throws.
  static OfflineDiarizerModels load(
      const std::optional<std::filesystem::path>& folder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {});

  // ψ from "plda-parameters.json" (tensors.psi.data_base64: little-endian 32-bit floats), looked
  // for in the folder and its "speaker-diarization", "speaker-diarization-coreml" and
  // "speaker-diarization-offline" folders. Throws OfflineDiarizationError(processingFailed) when
  // it is missing, unreadable, or does not hold exactly 128 values.
  static std::vector<double> loadPldaPsi(const std::filesystem::path& folder);
};

}  // namespace corvane
