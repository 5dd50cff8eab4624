#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/diarization/diarization_result.h"
#include "engine/diarization/offline/offline_diarization_records.h"
#include "engine/diarization/offline/offline_diarizer_config.h"
#include "engine/diarization/offline/offline_diarizer_models.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

class AudioSampleSource;

// The running system's major version, on which the warning of a runtime defect depends. The
// host here reports none (0): no defect applies.
struct OfflineDiarizerSystemVersion {
  int major = 0;
};

// Diarizes whole recordings: segmentation and embedding extraction side by side, then
// clustering and the speaker timeline. One caller at a time; models load on first use when
// none were handed in.
class OfflineDiarizerManager {
 public:
  // Windows completed, windows expected; called from the segmentation's thread.
  using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

  using SystemVersion = OfflineDiarizerSystemVersion;

  explicit OfflineDiarizerManager(OfflineDiarizerConfig config, SystemVersion systemVersion = {});

  const OfflineDiarizerConfig& config() const { return config_; }
  const std::optional<OfflineDiarizerModels>& models() const { return models_; }

  // Installs the models; on a system version whose CPU prediction path is known to crash the
  // diarization it warns first and changes nothing else.
  void initialize(OfflineDiarizerModels models);

  // Loads (once, unless forced) and warms the models in `directory` (the engine's models folder
  // without one). A first load that fails for a reason a fresh download may cure purges the
  // "speaker-diarization" folder and loads once more; offline mode, cancellation and transient
  // network errors are thrown at once and keep the cache, and a forced reload in offline mode is
  // refused before anything is purged. Throws the load's error; earlier models stay.
  void prepareModels(
      const std::optional<std::filesystem::path>& directory = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      bool forceRedownload = false);

  DiarizationResult process(std::vector<float> audio, const ProgressCallback& progress = {});
  DiarizationResult process(std::shared_ptr<const AudioSampleSource> audioSource,
                            double audioLoadingSeconds, const ProgressCallback& progress = {});
  // An audio file, converted to a temporary private sample file that is removed afterwards.
  DiarizationResult process(const std::filesystem::path& file,
                            const ProgressCallback& progress = {});

  PreparedDiarization prepare(std::vector<float> audio, const ProgressCallback& progress = {});
  // Segmentation and embedding extraction on two threads joined by a chunk channel; the first
  // error stops the other and is thrown.
  PreparedDiarization prepare(std::shared_ptr<const AudioSampleSource> audioSource,
                              double audioLoadingSeconds, const ProgressCallback& progress = {});

  // Throws OfflineDiarizationError: modelNotLoaded without models, noSpeechDetected without
  // embeddings, processingFailed when no embedding is finite, exportFailed from the export.
  DiarizationResult cluster(const PreparedDiarization& prepared) const;

 private:
  void prewarmModels() const;

  OfflineDiarizerConfig config_;
  SystemVersion systemVersion_;
  std::optional<OfflineDiarizerModels> models_;
};

}  // namespace corvane
