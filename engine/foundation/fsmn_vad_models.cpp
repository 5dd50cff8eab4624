#include "engine/foundation/fsmn_vad_models.h"

#include <string>
#include <system_error>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLModel;

std::shared_ptr<MLModel> loadModel(const std::filesystem::path& folder, std::string_view name,
                                   MLComputeUnits units) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = units;
  const std::string base(name);
  const auto compiled = folder / (base + ".mlmodelc");
  if (std::filesystem::exists(compiled)) {
    return MLModel::load(compiled, configuration);
  }
  const auto package = folder / (base + ".mlpackage");
  if (std::filesystem::exists(package)) {
    const auto compiledPackage = MLModel::compileModel(package);
    // The compiled copy lives in a private temporary folder of its own; once loaded it is no
    // longer needed, so it is not left behind.
    const auto cleanUp = [&] {
      std::error_code ignored;
      std::filesystem::remove_all(compiledPackage.parent_path(), ignored);
    };
    try {
      auto model = MLModel::load(compiledPackage, configuration);
      cleanUp();
      return model;
    } catch (...) {
      cleanUp();
      throw;
    }
  }
  throw ASRError::processingFailed("FSMN-VAD model not found: " + base);
}

}  // namespace

const AppLogger& fsmnVadLogger() {
  static const AppLogger logger("FsmnVadModels");
  return logger;
}

FsmnVadModels FsmnVadModels::load(const std::filesystem::path& modelFolder) {
  FsmnVadModels models;
  models.preprocessor = loadModel(modelFolder, preprocessorName, MLComputeUnits::cpuOnly);
  models.scorer = loadModel(modelFolder, scorerName, MLComputeUnits::cpuAndNeuralEngine);
  fsmnVadLogger().info("Loaded FSMN-VAD models");
  return models;
}

bool FsmnVadModels::modelsExist(const std::filesystem::path& modelFolder) {
  return std::filesystem::exists(modelFolder / (std::string(preprocessorName) + ".mlmodelc")) &&
         std::filesystem::exists(modelFolder / (std::string(scorerName) + ".mlmodelc"));
}

std::filesystem::path FsmnVadModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

}  // namespace corvane
