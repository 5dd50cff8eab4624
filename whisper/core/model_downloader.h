#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/ml/ml_compute_units.h"
#include "whisper/core/model_state.h"

namespace ferrowind {

enum class ModelDownloaderErrorKind { modelUnavailable };

class ModelDownloaderError : public platform::KindedError<ModelDownloaderErrorKind> {
 public:
  static ModelDownloaderError modelUnavailable(const std::string& message) {
    return ModelDownloaderError(ModelDownloaderErrorKind::modelUnavailable, message);
  }

 private:
  using KindedError::KindedError;
};

struct ModelDownloadConfig {
  std::optional<std::filesystem::path> downloadBase{};
  std::string modelRepo;
  std::optional<std::string> modelToken{};
  std::optional<std::filesystem::path> modelFolder{};
  bool useBackgroundSession = false;
  std::string endpoint;
  std::string revision = "main";
};

// A model of a repository: its files lie under name/version/variant.
struct ModelInfo {
  std::optional<std::string> version{};
  std::optional<std::string> variant{};
  std::string name;
  platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::all;

  // name/(version or *)/(variant or *)/*
  std::string searchPattern() const;
  std::filesystem::path folderURL(const std::filesystem::path& base) const;
  std::string description() const;
  std::string debugDescription() const;
  // The folder that holds the model's `name` folder, walking up from `url`.
  std::optional<std::filesystem::path> rootFolder(const std::filesystem::path& url) const;
};

// Finds or fetches the files of one hub repository: a folder the caller names first, then the
// hub client's finished local snapshots, and only then the network, when downloading is allowed.
// Holds no mutable state; every call makes its own hub client. Blocking.
class ModelDownloader {
 public:
  using StateCallback = std::function<void(ModelState)>;
  using Progress = std::function<void(double fraction)>;

  explicit ModelDownloader(ModelDownloadConfig config) : config_(std::move(config)) {}
  virtual ~ModelDownloader() = default;

  const ModelDownloadConfig& config() const { return config_; }

  // The snapshot folder of the info's files; offline, from the finished local snapshot only.
  virtual std::filesystem::path downloadModel(
      const ModelInfo& info, const std::optional<std::filesystem::path>& downloadBase = {},
      bool offline = false, std::stop_token stop = {}) const;
  virtual std::filesystem::path localRepositoryFolder(
      const std::optional<std::filesystem::path>& downloadBase = {}) const;
  virtual std::filesystem::path resolveModel(
      const std::string& fileName, const ModelInfo& info,
      const std::optional<std::filesystem::path>& modelFolder = {},
      const std::optional<std::filesystem::path>& downloadBase = {}, bool downloadAllowed = true,
      const StateCallback& stateCallback = nullptr, std::stop_token stop = {}) const;
  virtual std::string resolveModelPath(
      const std::string& fileName, const ModelInfo& info,
      const std::optional<std::filesystem::path>& modelFolder = {},
      const std::optional<std::filesystem::path>& downloadBase = {}, bool downloadAllowed = true,
      const StateCallback& stateCallback = nullptr, std::stop_token stop = {}) const;
  // The local repository folder once every pattern is there from a finished snapshot.
  virtual std::filesystem::path ensureModels(
      const std::vector<std::string>& patterns,
      const std::optional<std::filesystem::path>& downloadBase = {}, bool downloadAllowed = true,
      const Progress& progress = nullptr, std::stop_token stop = {}) const;
  virtual std::vector<std::string> listModelFiles(
      const std::vector<std::string>& patterns,
      const std::optional<std::filesystem::path>& downloadBase = {},
      std::stop_token stop = {}) const;
  virtual std::optional<std::filesystem::path> findModel(const std::filesystem::path& folder,
                                                         const std::string& fileName) const;

 private:
  ModelDownloadConfig config_;
};

}  // namespace ferrowind
