#include <chrono>
#include <fstream>
#include <set>

#include "engine/diarization/nemotron3/nemotron3_error.h"
#include "engine/diarization/nemotron3/nemotron3_models.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/file_set_download.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/error/error.h"
#include "platform/files/atomic_file.h"
#include "platform/ml/compiled_model_files.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::text::integerText;

const AppLogger& nemotron3LoadingLogger() {
  static const AppLogger logger("Nemotron3Models");
  return logger;
}

constexpr std::string_view kNemotron3RepoName = "CorvaneLabs/nemotron-3-diarization-coreml";
constexpr std::string_view kNemotron3ProjectionShape = "[1024,512]";

std::string trimmedNemotron3Marker(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A copy from another release is replaced whole. Offline nothing could replace it, so it stays.
void validateNemotron3CachedRelease(const fs::path& repoFolder) {
  std::error_code error;
  if (!fs::exists(repoFolder, error)) return;
  std::optional<std::string> marker;
  if (std::ifstream in{repoFolder / std::string(ModelNames::Nemotron3::weightsMarkerFile),
                       std::ios::binary}) {
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    marker = trimmedNemotron3Marker(std::move(text));
  }
  if (marker == ModelNames::Nemotron3::weightsVersion) return;
  if (DownloadUtils::offlineMode()) {
    nemotron3LoadingLogger().info(
        "Keeping cached Nemotron 3 models of another release while "
        "offline");
    return;
  }
  nemotron3LoadingLogger().info("Cached Nemotron 3 models are from " +
                                marker.value_or("an earlier release") + "; replacing with " +
                                std::string(ModelNames::Nemotron3::weightsVersion) + ".");
  fs::remove_all(repoFolder);
}

bool nemotron3ModelPresent(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder, error) && !platform::ml::missingCompiledModelFile(folder);
}

DownloadConfig nemotron3DownloadConfig() {
  DownloadConfig config;
  config.timeout = 1800;
  config.minStallBytes = 1048576;
  config.stallWindow = 120;
  config.maxConcurrentFiles = 4;
  return config;
}

// The file's floats when it holds exactly `expectedBytes` (any trailing bytes past the last whole
// float are allowed when `wholeFloats` only); the size is checked before anything is read.
std::optional<std::vector<float>> readNemotron3Floats(const fs::path& path, std::uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<float> values(static_cast<std::size_t>(size / sizeof(float)));
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(float)));
  if (in.gcount() != static_cast<std::streamsize>(values.size() * sizeof(float))) {
    return std::nullopt;
  }
  return values;
}

std::optional<std::uintmax_t> nemotron3FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

}  // namespace

Nemotron3Models Nemotron3Models::loadFromHuggingFace(const Nemotron3Config& config,
                                                     const std::optional<fs::path>& cacheDirectory,
                                                     platform::ml::MLComputeUnits computeUnits,
                                                     const ProgressHandler& progressHandler,
                                                     std::stop_token stop) {
  const fs::path root =
      cacheDirectory ? *cacheDirectory
                     : MLModelConfigurationUtils::applicationSupportFolder() / "Corvane" / "Models";
  const Repo repo = Repo::nemotron3Diarization;
  const fs::path repoFolder = root / std::string(folderName(repo));
  const std::string modelSubPath =
      std::string(config.hubSubdirectory()) + "/" + config.modelFileName;
  const fs::path modelPath = repoFolder / modelSubPath;

  validateNemotron3CachedRelease(repoFolder);
  const auto download = [&](const std::string& subPath, const ProgressHandler& progress,
                            const DownloadUtils::ExcludeRule& skip) {
    if (stop.stop_requested()) throw platform::CancellationError();
    try {
      ModelHub::download(repo, subPath, repoFolder, nemotron3DownloadConfig(), progress, skip,
                         TransferContext{stop});
    } catch (...) {
      if (stop.stop_requested()) throw platform::CancellationError();
      throw;
    }
  };
  if (!nemotron3ModelPresent(modelPath)) {
    nemotron3LoadingLogger().info("Downloading " + modelSubPath + " from " +
                                  std::string(kNemotron3RepoName) + "...");
    download(modelSubPath, progressHandler, {});
  }

  std::set<std::string> missing;
  std::vector<std::string_view> required{ModelNames::Nemotron3::silenceEmbeddingFile};
  if (config.splitGraph) required.push_back(ModelNames::Nemotron3::preEncodeProjectionFile);
  for (const std::string_view file : required) {
    std::error_code error;
    if (!fs::exists(repoFolder / std::string(file), error)) missing.emplace(file);
  }
  if (!missing.empty()) {
    download("", {}, [&missing](const std::string& path) {
      return !missing.contains(fs::path(path).filename().string());
    });
  }

  try {
    platform::files::writeFileAtomically(
        repoFolder / std::string(ModelNames::Nemotron3::weightsMarkerFile),
        std::string(ModelNames::Nemotron3::weightsVersion) + "\n");
  } catch (const platform::files::FileError& error) {
    nemotron3LoadingLogger().warning(std::string("Could not write the release marker: ") +
                                     error.what());
  }
  return load(modelPath, repoFolder, config, computeUnits);
}

Nemotron3Models Nemotron3Models::load(const Nemotron3Config& config, const fs::path& directory,
                                      platform::ml::MLComputeUnits computeUnits) {
  return load(directory / config.modelFileName, directory, config, computeUnits);
}

Nemotron3Models Nemotron3Models::load(const fs::path& modelURL, const fs::path& weightsDirectory,
                                      const Nemotron3Config& config,
                                      platform::ml::MLComputeUnits computeUnits) {
  const auto started = std::chrono::steady_clock::now();
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  std::shared_ptr<platform::ml::MLModel> model;
  std::error_code error;
  fs::path package = modelURL;
  package.replace_extension(".mlpackage");
  if (fs::exists(modelURL, error)) {
    model = platform::ml::MLModel::load(modelURL, configuration);
  } else if (fs::exists(package, error)) {
    const fs::path compiled = platform::ml::MLModel::compileModel(package);
    model = platform::ml::MLModel::load(compiled, configuration);
    fs::remove_all(compiled.parent_path(), error);
  } else {
    throw Nemotron3Error::modelLoadFailed("Neither " + modelURL.filename().string() +
                                          " nor its .mlpackage found at " +
                                          modelURL.parent_path().string());
  }

  const fs::path silencePath =
      weightsDirectory / std::string(ModelNames::Nemotron3::silenceEmbeddingFile);
  const auto silenceSize = nemotron3FileSize(silencePath);
  if (!silenceSize) {
    throw Nemotron3Error::modelLoadFailed("Missing learnable_sil_emb.bin in " +
                                          weightsDirectory.string());
  }
  const auto silenceCount = static_cast<std::int64_t>(*silenceSize / sizeof(float));
  if (silenceCount != config.preEncoderDims) {
    throw Nemotron3Error::modelLoadFailed("learnable_sil_emb.bin has " + integerText(silenceCount) +
                                          " floats, expected " +
                                          integerText(config.preEncoderDims));
  }
  auto silence = readNemotron3Floats(silencePath, *silenceSize);
  if (!silence) {
    throw Nemotron3Error::modelLoadFailed("Missing learnable_sil_emb.bin in " +
                                          weightsDirectory.string());
  }

  std::optional<std::vector<float>> projection;
  if (config.splitGraph) {
    const fs::path projectionPath =
        weightsDirectory / std::string(ModelNames::Nemotron3::preEncodeProjectionFile);
    const auto expectedBytes =
        static_cast<std::uintmax_t>(config.subsamplingFactor * config.melFeatures *
                                    config.preEncoderDims) *
        sizeof(float);
    const auto size = nemotron3FileSize(projectionPath);
    if (size == expectedBytes) projection = readNemotron3Floats(projectionPath, *size);
    if (!projection) {
      throw Nemotron3Error::modelLoadFailed("Split-graph mode requires pre_encode_proj_t.bin (" +
                                            std::string(kNemotron3ProjectionShape) + " fp32) in " +
                                            weightsDirectory.string());
    }
  }

  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  nemotron3LoadingLogger().info("Loaded Nemotron 3 diarization model in " +
                                platform::text::fixedPointText(elapsed, 2) + "s");
  return Nemotron3Models(config, std::move(model), std::move(*silence), std::move(projection),
                         elapsed);
}

}  // namespace corvane
