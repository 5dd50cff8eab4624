#include "engine/tts/chatterbox/chatterbox_nano_models.h"

#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/model_names.h"
#include "engine/tts/chatterbox/chatterbox_model_set_loading.h"
#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

const AppLogger& chatterboxNanoModelsLogger() {
  static const AppLogger logger("ChatterboxNanoModels");
  return logger;
}

std::vector<std::string> nanoModelNames(ChatterboxNanoOutputCapacity capacity) {
  using namespace ModelNames::ChatterboxNano;
  const bool extended = capacity == ChatterboxNanoOutputCapacity::extended;
  return {std::string(prefillModelFile), std::string(decodeModelFile),
          std::string(extended ? extendedFlowModelFile : flowModelFile),
          std::string(extended ? extendedVocoderModelFile : vocoderModelFile)};
}

ChatterboxModelSetRecipe nanoRecipe(ChatterboxNanoOutputCapacity capacity,
                                    const std::vector<std::string>& modelNames) {
  std::optional<std::string> variant;
  if (capacity == ChatterboxNanoOutputCapacity::extended) {
    variant = std::string(ChatterboxNanoOutputCapacities::rawValue(capacity));
  }
  return {chatterboxNanoModelsLogger(),
          Repo::chatterboxNano,
          variant,
          modelNames,
          ModelNames::ChatterboxNano::assetFiles(),
          "Chatterbox Nano assets found in cache at ",
          "Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026",
          "chatterbox-nano"};
}

}  // namespace

std::filesystem::path ChatterboxNanoModels::defaultDirectory() {
  return chatterboxDefaultModelsDirectory();
}

ChatterboxNanoModels::AuxAssets ChatterboxNanoModels::loadAuxAssets(
    const std::filesystem::path& repoDir) {
  using namespace ModelNames::ChatterboxNano;
  auto tokenizer = std::make_shared<const ChatterboxNanoTokenizer>(
      repoDir / vocabularyFile, repoDir / mergesFile, repoDir / addedTokensFile);
  auto tables = std::make_shared<const ChatterboxTables::Nano>(
      ChatterboxTables::Nano::load(repoDir / tablesFile));
  auto voice = std::make_shared<const ChatterboxTables::Voice>(
      ChatterboxTables::Voice::load(repoDir / defaultVoiceFile));
  tables->validate(*voice);
  tokenizer->validate(tables->textEmb.rows);
  return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

void ChatterboxNanoModels::fetchAuxAssets(const std::filesystem::path& repoDir) {
  const std::vector<std::string> names = nanoModelNames(ChatterboxNanoOutputCapacity::standard);
  fetchChatterboxAuxFiles(nanoRecipe(ChatterboxNanoOutputCapacity::standard, names), repoDir);
}

ChatterboxNanoModels ChatterboxNanoModels::load(
    const std::optional<std::filesystem::path>& directory, ChatterboxNanoOutputCapacity capacity,
    const ProgressHandler& progressHandler) {
  const std::filesystem::path base = directory ? *directory : defaultDirectory();
  ChatterboxNanoModels models;
  models.capacity = capacity;
  models.repoDir = base / folderName(Repo::chatterboxNano);
  const std::vector<std::string> names = nanoModelNames(capacity);
  const ChatterboxModelSetRecipe recipe = nanoRecipe(capacity, names);
  ensureChatterboxRepository(recipe, base, models.repoDir, progressHandler);
  models.prefill = loadChatterboxModel(models.repoDir / names[0]);
  models.decode = loadChatterboxModel(models.repoDir / names[1]);
  models.flow = loadChatterboxModel(models.repoDir / names[2]);
  models.vocoder = loadChatterboxModel(models.repoDir / names[3]);
  loadChatterboxAuxWithRepair(recipe, models.repoDir, [&] {
    AuxAssets assets = loadAuxAssets(models.repoDir);
    models.tokenizer = std::move(assets.tokenizer);
    models.tables = std::move(assets.tables);
    models.voice = std::move(assets.voice);
  });
  return models;
}

}  // namespace corvane
