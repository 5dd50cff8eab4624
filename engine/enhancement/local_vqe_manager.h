#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/enhancement/local_vqe_config.h"
#include "engine/enhancement/local_vqe_stream.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// LocalVQE voice enhancement: finds, downloads or adopts the model of one configuration,
// enhances whole signals and hands out streams for live use, all sharing the one model.
// Thread-safe: the model is set once and only read afterwards.
class LocalVqeManager {
 public:
  static constexpr std::int64_t sampleRate = 16000;
  static constexpr std::int64_t hopSize = 256;
  static constexpr std::int64_t outputDelaySamples = 256;

  // Finds the model in the "localvqe" folder of the models folder (`modelsFolder`, else the
  // default one), downloading it when absent. The loader's errors pass through.
  static std::unique_ptr<LocalVqeManager> download(
      LocalVqeConfig config, const ProgressHandler& progressHandler,
      const std::optional<std::filesystem::path>& modelsFolder = std::nullopt,
      std::stop_token stop = {});
  // Loads the configuration's compiled model from `modelDirectory`; nothing is fetched.
  static std::unique_ptr<LocalVqeManager> fromDirectory(
      LocalVqeConfig config, const std::filesystem::path& modelDirectory);
  LocalVqeManager(LocalVqeConfig config, std::shared_ptr<const platform::ml::MLModel> model);

  const LocalVqeConfig& config() const { return config_; }
  bool isAvailable() const { return model_ != nullptr; }

  // The enhanced microphone signal, as long as `mic`; zeros stand in for a missing reference.
  std::vector<float> process(std::span<const float> mic, std::span<const float> reference,
                             std::stop_token stop = {}) const;
  std::vector<float> process(std::span<const float> mic, std::stop_token stop = {}) const;
  // The files at 16 kHz; the reference is cut or zero-padded to the microphone's length.
  std::vector<float> process(const std::filesystem::path& micUrl,
                             const std::optional<std::filesystem::path>& referenceUrl,
                             std::stop_token stop = {}) const;
  std::unique_ptr<LocalVqeStream> makeStream() const;

 private:
  const AppLogger logger_;
  const LocalVqeConfig config_;
  const std::shared_ptr<const platform::ml::MLModel> model_;
};

}  // namespace corvane
