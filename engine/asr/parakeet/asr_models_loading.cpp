#include <exception>
#include <map>
#include <system_error>
#include <vector>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_error.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/retry_policy.h"
#include "platform/files/path_exists.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

// One model of a set's front end and the compute units it is loaded with.
struct ModelSpec {
  std::string fileName;
  MLComputeUnits computeUnits;
};

// One model through the downloader's find, fetch, compile and load with its recovery rule.
class RepositoryLoader {
 public:
  RepositoryLoader(fs::path root, const ProgressHandler& progressHandler,
                   const TransferContext& context)
      : root_(std::move(root)), progressHandler_(progressHandler), context_(context) {}

  AsrModels::ModelPointer load(Repo repo, const std::string& fileName, MLComputeUnits computeUnits,
                               const std::optional<std::string>& variant) const {
    auto loaded =
        DownloadUtils::loadModels(repo, {fileName}, root_, computeUnits, variant,
                                  DownloadConfig::defaultConfig(), progressHandler_, context_);
    const auto found = loaded.find(fileName);
    return found == loaded.end() ? nullptr : found->second;
  }

 private:
  fs::path root_;
  const ProgressHandler& progressHandler_;
  const TransferContext& context_;
};

// The CTC head of a fused front end: a local copy first, else the CTC repository. A missing
// head only costs the keyword features, so failures are logged and the set loads without one;
// a cancellation still ends the load.
AsrModels::ModelPointer loadCtcHead(const fs::path& versionFolder, const RepositoryLoader& loader,
                                    MLComputeUnits computeUnits, const TransferContext& context) {
  const AppLogger& logger = AsrModels::logger();
  const fs::path local = versionFolder / AsrModels::ctcHeadFile;
  if (platform::files::pathExists(local)) {
    MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    try {
      auto model = MLModel::load(local, configuration);
      logger.info("[Beta] Loaded CTC head model from local directory");
      return model;
    } catch (const std::exception&) {
      logger.warning("CTC head model found but failed to load: " + local.string());
    }
  }
  try {
    auto model = loader.load(Repo::parakeetCtc110m, std::string(AsrModels::ctcHeadFile),
                             computeUnits, std::nullopt);
    if (model) logger.info("[Beta] Loaded CTC head model from HF repo");
    return model;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (RetryPolicy::isCancellation(error)) throw;
    if (context.stop.stop_requested()) throw platform::CancellationError();
    logger.warning("CTC head model not available: " + localizedDescription(error));
    return nullptr;
  }
}

}  // namespace

AsrModels::MLModelConfiguration AsrModels::defaultLoadConfiguration() {
  return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

AsrModels AsrModels::load(const fs::path& directory,
                          const std::optional<MLModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                          std::optional<MLComputeUnits> encoderComputeUnits,
                          const ProgressHandler& progressHandler,
                          std::optional<MLComputeUnits> preprocessorComputeUnits,
                          bool preprocessorOnConfigurationComputeUnits,
                          const TransferContext& context) {
  checkVersionSupported(version);
  logger().info("Loading ASR models from: " + directory.string());

  const MLModelConfiguration config = configuration.value_or(defaultLoadConfiguration());
  const fs::path versionFolder = repositoryFolder(directory, version);
  const RepositoryLoader loader(versionFolder.parent_path(), progressHandler, context);
  const AsrModelFileNames names = modelFileNames(version, encoderPrecision);
  const std::optional<std::string> variant = downloadVariant(version, encoderPrecision);
  const Repo versionRepo = repo(version);
  const bool fused = hasFusedFrontend(version);

  // The mel front end is cheap and numerically touchy, so it stays on the CPU unless the caller
  // or a fused front end (which carries the encoder) says otherwise.
  MLComputeUnits preprocessorUnits = fused ? config.computeUnits : MLComputeUnits::cpuOnly;
  if (preprocessorComputeUnits) preprocessorUnits = *preprocessorComputeUnits;
  if (preprocessorOnConfigurationComputeUnits) preprocessorUnits = config.computeUnits;

  std::vector<ModelSpec> frontEnd = {{std::string(preprocessorFile), preprocessorUnits}};
  if (!fused)
    frontEnd.push_back({names.encoder, encoderComputeUnits.value_or(config.computeUnits)});

  std::map<std::string, ModelPointer> kept;
  for (const ModelSpec& file : frontEnd) {
    if (auto model = loader.load(versionRepo, file.fileName, file.computeUnits, variant)) {
      kept[file.fileName] = std::move(model);
      logger().info("Loaded " + file.fileName + " with compute units: " +
                    platform::ml::computeUnitsDescription(file.computeUnits));
    }
  }

  ModelPointer preprocessor = kept[std::string(preprocessorFile)];
  if (!preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
  ModelPointer encoder;
  if (!fused) {
    encoder = kept[names.encoder];
    if (!encoder) {
      throw AsrModelsError::loadingFailed(
          "Failed to load encoder model (required for split frontend)");
    }
  }

  ModelPointer decoder = loader.load(versionRepo, names.decoder, config.computeUnits, variant);
  if (!decoder) throw AsrModelsError::loadingFailed("Failed to load decoder model");

  ModelPointer joint = loader.load(versionRepo, names.joint, config.computeUnits, variant);
  if (!joint) {
    std::string message = "Failed to load joint model " + names.joint;
    if (isV3Family(version)) {
      message += " (required for v3; delete the models directory to force a fresh download)";
    }
    throw AsrModelsError::loadingFailed(message);
  }
  logger().info("Loaded " + names.joint);

  ModelPointer ctcHead;
  if (fused) ctcHead = loadCtcHead(versionFolder, loader, config.computeUnits, context);

  ParakeetVocabulary vocabulary = loadVocabulary(versionFolder / names.vocabulary);
  logger().info("Successfully loaded all ASR models with optimized compute units");
  return AsrModels(std::move(encoder), std::move(preprocessor), std::move(decoder),
                   std::move(joint), std::move(ctcHead), config, std::move(vocabulary), version);
}

AsrModels AsrModels::loadFromDefaultFolder(const std::optional<MLModelConfiguration>& configuration,
                                           AsrModelVersion version,
                                           std::optional<MLComputeUnits> encoderComputeUnits,
                                           const ProgressHandler& progressHandler,
                                           const TransferContext& context) {
  return load(defaultFolder(version), configuration, version, ParakeetEncoderPrecision::int8,
              encoderComputeUnits, progressHandler, std::nullopt, false, context);
}

AsrModels AsrModels::loadDirect(const fs::path& directory, AsrModelVersion version,
                                const std::optional<MLModelConfiguration>& configuration,
                                ParakeetEncoderPrecision encoderPrecision,
                                std::optional<MLComputeUnits> encoderComputeUnits) {
  checkVersionSupported(version);
  const MLModelConfiguration config = configuration.value_or(defaultLoadConfiguration());
  const AsrModelFileNames names = modelFileNames(version, encoderPrecision);

  ParakeetVocabulary vocabulary = loadVocabulary(directory / names.vocabulary);
  const int blank = blankId(version);
  for (int id = 0; id < blank; ++id) {
    if (!vocabulary.contains(id)) {
      throw AsrModelsError::loadingFailed(
          "Local vocabulary must contain every token before the blank ID");
    }
  }

  const bool fused = hasFusedFrontend(version);
  ModelPointer encoder;
  if (!fused) {
    encoder = loadModelFile(names.encoder, encoderComputeUnits.value_or(config.computeUnits),
                            directory, config);
  }
  ModelPointer ctcHead;
  if (platform::files::pathExists(directory / ctcHeadFile)) {
    ctcHead = loadModelFile(std::string(ctcHeadFile), config.computeUnits, directory, config);
  }
  ModelPointer preprocessor =
      loadModelFile(std::string(preprocessorFile),
                    fused ? config.computeUnits : MLComputeUnits::cpuOnly, directory, config);
  ModelPointer decoder = loadModelFile(names.decoder, config.computeUnits, directory, config);
  ModelPointer joint = loadModelFile(names.joint, config.computeUnits, directory, config);
  return AsrModels(std::move(encoder), std::move(preprocessor), std::move(decoder),
                   std::move(joint), std::move(ctcHead), config, std::move(vocabulary), version);
}

AsrModels::ModelPointer AsrModels::loadModelFile(const std::string& fileName,
                                                 MLComputeUnits computeUnits,
                                                 const fs::path& folder,
                                                 const MLModelConfiguration& baseConfiguration) {
  const fs::path path = folder / fileName;
  if (!platform::files::pathExists(path)) throw AsrModelsError::modelNotFound(fileName, path);
  MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  configuration.allowLowPrecisionAccumulationOnGPU =
      baseConfiguration.allowLowPrecisionAccumulationOnGPU;
  return MLModel::load(path, configuration);
}

platform::ml::MLPredictionOptions AsrModels::optimizedPredictionOptions() { return {}; }

}  // namespace corvane
