#include "engine/asr/parakeet/parakeet_model_bundle.h"

#include <system_error>
#include <utility>
#include <vector>

#include "engine/asr/parakeet/asr_models_error.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/model_load_fallback.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

// "a/b/" and "a/b" both name the folder b.
fs::path normalFolder(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

struct EncoderChoice {
  std::string file;
  std::string label;
};

EncoderChoice chooseEncoder(const ParakeetLanguageModelDescription& description,
                            bool useInt8Encoder) {
  if (!description.hasEncoderChoice) return {description.encoderFile, "default"};
  if (useInt8Encoder) return {description.encoderFile, "int8"};
  return {description.fp32EncoderFile.value_or(description.encoderFile), "fp32"};
}

}  // namespace

MLModelConfiguration ParakeetModelBundle::defaultConfiguration() {
  return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

fs::path ParakeetModelBundle::defaultFolder(const ParakeetLanguageModelDescription& description) {
  return MLModelConfigurationUtils::modelsDirectory(folderName(description.repo));
}

bool ParakeetModelBundle::modelsExist(const ParakeetLanguageModelDescription& description,
                                      const fs::path& folder) {
  std::vector<std::string> names = {description.preprocessorFile, description.decoderFile};
  if (description.hasEncoderChoice && description.fp32EncoderFile) {
    if (!platform::files::pathExists(folder / description.encoderFile) &&
        !platform::files::pathExists(folder / *description.fp32EncoderFile)) {
      return false;
    }
  } else {
    names.push_back(description.encoderFile);
  }
  if (description.jointFile) names.push_back(*description.jointFile);
  for (const std::string& name : names) {
    if (!platform::files::pathExists(folder / name)) return false;
  }
  return platform::files::pathExists(folder / description.vocabularyFile);
}

fs::path ParakeetModelBundle::download(const ParakeetLanguageModelDescription& description,
                                       const AppLogger& logger,
                                       const std::optional<fs::path>& folder, bool useInt8Encoder,
                                       bool downloadBothEncoders, bool force,
                                       const ProgressHandler& progressHandler,
                                       const TransferContext& context) {
  const fs::path target = folder ? *folder : defaultFolder(description);
  logger.info("Preparing " + description.displayName + " models at: " + target.string());
  const fs::path root = normalFolder(target).parent_path();

  if (force) {
    // Only the repository's folder under the models root is removed: that is what the download
    // fills, and the folder the caller named may be any folder of theirs.
    const fs::path repositoryFolder = root / folderName(description.repo);
    std::error_code error;
    if (fs::symlink_status(repositoryFolder, error).type() != fs::file_type::not_found && !error) {
      fs::remove_all(repositoryFolder, error);
      if (error)
        throw fs::filesystem_error("Cannot remove the model folder", repositoryFolder, error);
    }
  } else if (modelsExist(description, target)) {
    logger.info(description.displayName + " models already present at: " + target.string());
    return target;
  }

  std::vector<std::string> files = {description.preprocessorFile, description.decoderFile};
  if (description.hasEncoderChoice) {
    const EncoderChoice chosen = chooseEncoder(description, useInt8Encoder);
    files.push_back(chosen.file);
    if (downloadBothEncoders && description.fp32EncoderFile) {
      files.push_back(useInt8Encoder ? *description.fp32EncoderFile : description.encoderFile);
    }
  } else {
    files.push_back(description.encoderFile);
  }
  if (description.jointFile) files.push_back(*description.jointFile);

  DownloadUtils::loadModels(description.repo, files, root, MLComputeUnits::cpuAndNeuralEngine,
                            std::nullopt, DownloadConfig::defaultConfig(), progressHandler,
                            context);
  logger.info("Successfully downloaded " + description.displayName + " models");
  return target;
}

ParakeetModelBundle ParakeetModelBundle::load(
    const ParakeetLanguageModelDescription& description, const AppLogger& logger,
    const fs::path& folder, bool useInt8Encoder,
    const std::optional<MLModelConfiguration>& configuration,
    const ProgressHandler& progressHandler, const TransferContext& context) {
  logger.info("Loading " + description.displayName + " models from: " + folder.string());
  const MLModelConfiguration config = configuration.value_or(defaultConfiguration());
  const fs::path root = normalFolder(folder).parent_path();
  const EncoderChoice encoder = chooseEncoder(description, useInt8Encoder);

  std::vector<std::string> files = {description.preprocessorFile, encoder.file,
                                    description.decoderFile};
  if (description.jointFile) files.push_back(*description.jointFile);
  auto loaded =
      DownloadUtils::loadModels(description.repo, files, root, config.computeUnits, std::nullopt,
                                DownloadConfig::defaultConfig(), progressHandler, context);

  const auto take = [&](const std::string& name) -> std::shared_ptr<platform::ml::MLModel> {
    const auto found = loaded.find(name);
    return found == loaded.end() ? nullptr : found->second;
  };
  ParakeetModelBundle bundle;
  bundle.preprocessor = take(description.preprocessorFile);
  bundle.encoder = take(encoder.file);
  bundle.decoder = take(description.decoderFile);
  if (!bundle.preprocessor || !bundle.encoder || !bundle.decoder) {
    throw AsrModelsError::loadingFailed("Failed to load " + description.displayName +
                                        " models (preprocessor, encoder, or decoder missing)");
  }
  if (description.jointFile) {
    bundle.joint = take(*description.jointFile);
    if (!bundle.joint) {
      throw AsrModelsError::loadingFailed("Failed to load " + description.displayName +
                                          " joint model");
    }
  }
  logger.info("Loaded preprocessor, encoder (" + encoder.label + "), decoder" +
              (bundle.joint ? ", and joint" : ""));

  bundle.vocabulary = loadVocabulary(description, logger, folder);
  logger.info("Successfully loaded " + description.displayName + " models with " +
              std::to_string(bundle.vocabulary.size()) + " tokens");
  bundle.configuration = config;
  bundle.blankId = description.blankId;
  return bundle;
}

ParakeetVocabulary ParakeetModelBundle::loadVocabulary(
    const ParakeetLanguageModelDescription& description, const AppLogger& logger,
    const fs::path& folder) {
  const fs::path file = folder / description.vocabularyFile;
  // The error names the file that was looked for, whatever the repository calls it.
  if (!platform::files::pathExists(file))
    throw AsrModelsError::modelNotFound(description.vocabularyFile, file);
  std::error_code readError;
  const auto text = platform::files::readWholeFile(file, readError);
  if (!text) throw fs::filesystem_error("Cannot read the vocabulary", file, readError);
  ParakeetVocabulary vocabulary;
  try {
    vocabulary = parseParakeetVocabulary(*text);
  } catch (const ParakeetVocabularyError&) {
    throw AsrModelsError::loadingFailed(
        "Failed to parse vocab.json - expected array or dictionary format");
  }
  logger.info("Loaded " + description.displayName + " vocabulary with " +
              std::to_string(vocabulary.size()) + " tokens from " + file.string());
  return vocabulary;
}

}  // namespace corvane
