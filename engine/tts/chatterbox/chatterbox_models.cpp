#include "engine/tts/chatterbox/chatterbox_models.h"

#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/model_names.h"
#include "engine/tts/chatterbox/chatterbox_model_set_loading.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

const AppLogger& chatterboxModelsLogger() {
  static const AppLogger logger("ChatterboxModels");
  return logger;
}

ChatterboxModelSetRecipe multilingualRecipe(const std::vector<std::string>& modelNames) {
  return {chatterboxModelsLogger(),
          Repo::chatterbox,
          std::nullopt,
          modelNames,
          ModelNames::Chatterbox::assetFiles(),
          "Chatterbox assets found in cache at ",
          "Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026",
          "chatterbox"};
}

std::vector<std::string> multilingualModelNames() {
  using namespace ModelNames::Chatterbox;
  return {std::string(prefillModelFile), std::string(decodeModelFile), std::string(flowModelFile),
          std::string(vocoderModelFile)};
}

}  // namespace

std::filesystem::path ChatterboxModels::defaultDirectory() {
  return chatterboxDefaultModelsDirectory();
}

ChatterboxModels::AuxAssets ChatterboxModels::loadAuxAssets(const std::filesystem::path& repoDir) {
  using namespace ModelNames::Chatterbox;
  auto tokenizer = std::make_shared<const ChatterboxTokenizer>(repoDir / tokenizerFile);
  auto tables =
      std::make_shared<const ChatterboxTables>(ChatterboxTables::load(repoDir / tablesFile));
  auto voice = std::make_shared<const ChatterboxTables::Voice>(
      ChatterboxTables::Voice::load(repoDir / defaultVoiceFile));
  tables->validate(*voice);
  tokenizer->validate(tables->textEmb.rows);
  return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

void ChatterboxModels::fetchAuxAssets(const std::filesystem::path& repoDir) {
  fetchChatterboxAuxFiles(multilingualRecipe(multilingualModelNames()), repoDir);
}

ChatterboxModels ChatterboxModels::load(const std::optional<std::filesystem::path>& directory,
                                        const ProgressHandler& progressHandler) {
  const std::filesystem::path base = directory ? *directory : defaultDirectory();
  ChatterboxModels models;
  models.repoDir = base / folderName(Repo::chatterbox);
  const std::vector<std::string> names = multilingualModelNames();
  const ChatterboxModelSetRecipe recipe = multilingualRecipe(names);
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
