#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo_download.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// One model to fetch and load-check, with the compute units of the check.
struct DownloadSpec {
  std::string fileName;
  MLComputeUnits computeUnits;
};

std::vector<DownloadSpec> downloadSpecs(AsrModelVersion version,
                                        ParakeetEncoderPrecision precision) {
  const AsrModelFileNames names = AsrModels::modelFileNames(version, precision);
  constexpr MLComputeUnits ane = MLComputeUnits::cpuAndNeuralEngine;
  if (hasFusedFrontend(version)) {
    return {
        {std::string(AsrModels::preprocessorFile), ane}, {names.decoder, ane}, {names.joint, ane}};
  }
  return {{std::string(AsrModels::preprocessorFile), MLComputeUnits::cpuOnly},
          {names.encoder, ane},
          {names.decoder, ane},
          {names.joint, ane}};
}

// A forced download starts the version over. Only the version's own folder under the models
// root is removed, never the folder the caller named: that may be any folder of the user's, and
// the files do not live there unless it is the version folder.
void removeVersionFolder(const fs::path& versionFolder) {
  std::error_code error;
  const auto status = fs::symlink_status(versionFolder, error);
  if (error || status.type() == fs::file_type::not_found) return;
  fs::remove_all(versionFolder, error);
  if (error) throw fs::filesystem_error("Cannot remove the model folder", versionFolder, error);
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The name a path must contain to be taken for the version's folder.
std::string pathMarker(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::tdtCtc110m:
      return "parakeet-tdt-ctc-110m";
    case AsrModelVersion::tdtJa:
      return "parakeet-ja";
    default: {
      std::string name(repoName(repo(version)));
      constexpr std::string_view suffix = "-coreml";
      if (const auto at = name.find(suffix); at != std::string::npos) name.erase(at, suffix.size());
      return lowercased(name);
    }
  }
}

}  // namespace

fs::path AsrModels::download(const std::optional<fs::path>& directory, bool redownload,
                             AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                             const ProgressHandler& progressHandler,
                             const TransferContext& context) {
  checkVersionSupported(version);
  const fs::path folder = directory ? *directory : defaultFolder(version);
  const fs::path versionFolder = repositoryFolder(folder, version);
  const fs::path root = versionFolder.parent_path();
  logger().info("Downloading ASR models to: " + folder.string());
  const std::optional<std::string> variant = downloadVariant(version, encoderPrecision);

  if (redownload) {
    removeVersionFolder(versionFolder);
  } else if (modelsExist(folder, version, encoderPrecision)) {
    logger().info("ASR models already present at: " + folder.string());
    return folder;
  }

  for (const DownloadSpec& item : downloadSpecs(version, encoderPrecision)) {
    // Loading each model once proves the download whole; the models themselves are not kept.
    DownloadUtils::loadModels(repo(version), {item.fileName}, root, item.computeUnits, variant,
                              DownloadConfig::defaultConfig(), progressHandler, context);
  }
  fetchVocabularyDirectly(version, encoderPrecision, folder, context);
  logger().info("Successfully downloaded ASR models");
  return folder;
}

fs::path AsrModels::fetchFiles(const fs::path& directory, AsrModelVersion version,
                               ParakeetEncoderPrecision encoderPrecision,
                               const ProgressHandler& progressHandler,
                               const TransferContext& context) {
  checkVersionSupported(version);
  const fs::path versionFolder = repositoryFolder(directory, version);
  const std::optional<std::string> variant = downloadVariant(version, encoderPrecision);
  const std::set<std::string> required = ModelNames::requiredModelNames(repo(version), variant);
  std::set<std::string> checked = required;
  std::set<std::string> extra;
  for (const DownloadSpec& item : downloadSpecs(version, encoderPrecision)) {
    checked.insert(item.fileName);
    if (!required.contains(item.fileName)) extra.insert(item.fileName);
  }
  const bool vocabularyPresent = platform::files::pathExists(
      versionFolder / modelFileNames(version, encoderPrecision).vocabulary);
  if (!vocabularyPresent ||
      !DownloadUtils::missingOrIncompleteModels(versionFolder, checked).empty()) {
    logger().info("Downloading ASR model files to: " + directory.string());
    DownloadUtils::downloadRepo(repo(version), versionFolder.parent_path(), variant, extra,
                                DownloadConfig::defaultConfig(), progressHandler, std::nullopt,
                                context);
    fetchVocabularyDirectly(version, encoderPrecision, directory, context);
  }
  return directory;
}

fs::path AsrModels::defaultFolder(AsrModelVersion version) {
  return MLModelConfigurationUtils::modelsDirectory(folderName(repo(version)));
}

bool AsrModels::modelsExist(const fs::path& folder, AsrModelVersion version,
                            ParakeetEncoderPrecision encoderPrecision) {
  const fs::path versionFolder = repositoryFolder(folder, version);
  bool modelsPresent = true;
  for (const std::string& name : requiredModelFiles(version, encoderPrecision)) {
    if (!platform::files::pathExists(versionFolder / name)) {
      modelsPresent = false;
      break;
    }
  }
  const bool vocabularyPresent = platform::files::pathExists(
      versionFolder / modelFileNames(version, encoderPrecision).vocabulary);
  return modelsPresent && vocabularyPresent;
}

bool AsrModels::modelsExist(const fs::path& folder) {
  static constexpr std::array order = {AsrModelVersion::tdtCtc110m, AsrModelVersion::v2,
                                       AsrModelVersion::v3,         AsrModelVersion::redux,
                                       AsrModelVersion::ultra,      AsrModelVersion::phonon2,
                                       AsrModelVersion::tdtJa};
  const std::string path = lowercased(folder.string());
  AsrModelVersion version = AsrModelVersion::v3;
  for (const AsrModelVersion candidate : order) {
    if (path.find(pathMarker(candidate)) != std::string::npos) {
      version = candidate;
      break;
    }
  }
  return modelsExist(folder, version, ParakeetEncoderPrecision::int8);
}

void AsrModels::fetchVocabularyDirectly(AsrModelVersion version,
                                        ParakeetEncoderPrecision encoderPrecision,
                                        const fs::path& folder, const TransferContext& context) {
  const fs::path file =
      repositoryFolder(folder, version) / modelFileNames(version, encoderPrecision).vocabulary;
  const std::string name = file.filename().string();
  if (platform::files::pathExists(file)) return;
  logger().info("Vocabulary " + name + " missing after model download; fetching directly");

  // A body that is no vocabulary would pass every presence check from now on and fail every
  // load, so it is refused before it reaches the folder.
  DownloadUtils::HubFile vocabulary;
  vocabulary.source.repoId = repoId(repo(version));
  vocabulary.path = name;
  vocabulary.destination = file;
  vocabulary.check = [&name](const fs::path& fetched) {
    try {
      parseParakeetVocabulary(platform::files::readWholeFile(fetched).value_or(std::string()));
    } catch (const ParakeetVocabularyError& error) {
      throw AsrModelsError::downloadFailed(
          "Vocabulary " + name + " from the model hub is not a vocabulary: " + error.what());
    }
  };
  DownloadUtils::downloadHubFile(vocabulary, DownloadConfig::defaultConfig(), context);
  std::error_code error;
  logger().info("Downloaded vocabulary " + name + " (" +
                std::to_string(fs::file_size(file, error) / 1024) + " KB)");
}

AsrModels AsrModels::loadDefault(const std::optional<fs::path>& directory,
                                 const std::optional<MLModelConfiguration>& configuration,
                                 std::optional<MLComputeUnits> encoderComputeUnits,
                                 const ProgressHandler& progressHandler,
                                 const TransferContext& context) {
  const fs::path folder = directory ? *directory : defaultFolder(AsrModelVersion::v3);
  return load(folder, configuration, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
              encoderComputeUnits, progressHandler, std::nullopt, false, context);
}

AsrModels AsrModels::downloadAndLoad(const std::optional<fs::path>& directory,
                                     const std::optional<MLModelConfiguration>& configuration,
                                     AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision,
                                     std::optional<MLComputeUnits> encoderComputeUnits,
                                     const ProgressHandler& progressHandler,
                                     const TransferContext& context) {
  const fs::path folder =
      download(directory, false, version, encoderPrecision, progressHandler, context);
  return load(folder, configuration, version, encoderPrecision, encoderComputeUnits,
              progressHandler, std::nullopt, false, context);
}

AsrModels::MLModelConfiguration AsrModels::defaultConfiguration(
    bool allowLowPrecisionAccumulationOnGPU) {
  MLModelConfiguration configuration;
  configuration.computeUnits =
      std::getenv("CI") != nullptr ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = allowLowPrecisionAccumulationOnGPU;
  return configuration;
}

}  // namespace corvane
