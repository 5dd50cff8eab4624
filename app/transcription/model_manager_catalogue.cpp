#include <fstream>
#include <sstream>
#include <system_error>

#include "app/transcription/model_manager.h"
#include "app/transcription/model_manager_log.h"
#include "app/transcription/whisper_model_files.h"
#include "platform/files/private_files.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {

namespace fs = std::filesystem;
using platform::store::DefaultsDictionary;

namespace {

// Whether `path` lies strictly inside `folder`, judged on the paths as written.
bool isInside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative == ".") return false;
  return *relative.begin() != "..";
}

std::vector<std::string> namesOf(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

// Moves each entry of the models folder an earlier build used into `models`, the one its engine
// loads from: a model set, or the hub's layout of a family's downloads. An entry whose name is
// taken there stays where it is; the earlier folder goes once it is empty.
void moveEarlierModelsFolder(const fs::path& earlier, const fs::path& models) {
  std::error_code error;
  if (models.empty() || earlier.lexically_normal() == models.lexically_normal() ||
      !fs::is_directory(earlier, error)) {
    return;
  }
  std::vector<fs::path> entries;
  for (fs::directory_iterator entry(earlier, error), end; !error && entry != end;
       entry.increment(error)) {
    entries.push_back(entry->path());
  }
  if (error) {
    modelManagerLog().error("Could not list the earlier models folder %{public}s: %{public}s",
                            earlier.string(), error.message());
    return;
  }
  platform::files::createPrivateFolders(models, error);
  for (const fs::path& entry : entries) {
    const fs::path target = models / entry.filename();
    if (fs::exists(fs::symlink_status(target, error))) {
      modelManagerLog().notice("Kept %{public}s where it is: %{public}s already exists",
                               entry.string(), target.string());
      continue;
    }
    // Both folders lie in the user's data folder, so this is a rename, never a copy.
    fs::rename(entry, target, error);
    if (error) {
      modelManagerLog().error("Could not move %{public}s to %{public}s: %{public}s", entry.string(),
                              target.string(), error.message());
      continue;
    }
    modelManagerLog().notice("Moved %{public}s to %{public}s", entry.string(), target.string());
  }
  // Only folders left empty go.
  fs::remove(earlier, error);
  fs::remove(earlier.parent_path(), error);
}

}  // namespace

QCoro::Task<void> ModelManager::initialize() {
  if (!environment_.isRunningTests) {
    migrateEarlierModelsFolders();
    migrateLegacyParakeetFolders();
  }
  loadCatalogueResource();
  if (!environment_.isRunningTests) {
    auto tokenizers = ensureWhisperTokenizers();
    co_await std::move(tokenizers);
  }
  refreshDownloadStates();
  setIsInitializing(false);
  co_return;
}

QCoro::Task<void> ModelManager::initialized() {
  if (startup_) co_await lifetime_.await(startup_->value());
}

void ModelManager::loadCatalogueResource() {
  // Without its catalogue the application offers no model at all: an installation fault.
  const std::string path = environment_.cataloguePath.string();
  std::ifstream file(environment_.cataloguePath, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || (!file.good() && !file.eof())) {
    modelManagerLog().error("Model catalogue %{public}s could not be read", path);
    return;
  }
  auto models = decodeCatalogue(text.str());
  if (!models) {
    modelManagerLog().error("Model catalogue %{public}s is not a catalogue", path);
    return;
  }
  setModels(std::move(*models));
}

QCoro::Task<void> ModelManager::loadCatalogue() {
  if (models_.empty()) loadCatalogueResource();
  refreshDownloadStates();
  co_return;
}

void ModelManager::refreshDownloadStates() {
  const std::size_t count = models_.size();
  for (std::size_t index = 0; index < count; ++index) {
    models_[index].isDownloaded = isDownloadedOnDisk(models_[index]);
    // Observers hear of every entry, changed or not.
    emit modelsChanged();
  }
}

bool ModelManager::isDownloadedOnDisk(const CatalogueModel& model) const {
  if (model.provider == TranscriptionProvider::corvane) return isCorvaneModelDownloaded(model);
  const auto folder = whisperModelFolder(model.internalName);
  return folder && containsCompiledModel(*folder);
}

bool ModelManager::isCorvaneModelDownloaded(const CatalogueModel& model) const {
  const auto engine = model.corvaneEngine();
  if (!engine) return false;
  using Kind = CorvaneEngine::Kind;
  switch (engine->kind) {
    case Kind::nemotronEnglish:
      return hasNemotronEnglishFiles();
    case Kind::nemotronMultilingual:
      return hasNemotronMultilingualFiles();
    case Kind::parakeetUnified:
      return hasParakeetUnifiedFiles();
    case Kind::cohere:
      return hasCohereFiles();
    case Kind::parakeetTdt:
      return environment_.parakeetModelsExist &&
             environment_.parakeetModelsExist(
                 corvaneModelsDirectory() / parakeetFolderName(engine->version), engine->version);
  }
  return false;
}

bool ModelManager::hasNemotronEnglishFiles() const {
  return allFilesExist(
      namesOf({"metadata.json", "tokenizer.json", "preprocessor.mlmodelc", "decoder.mlmodelc",
               "joint.mlmodelc", "encoder/encoder_int8.mlmodelc"}),
      corvaneEngineDirectory(corvaneModelsDirectory(),
                             CorvaneEngine::of(CorvaneEngine::Kind::nemotronEnglish)));
}

bool ModelManager::hasNemotronMultilingualFiles() const {
  return allFilesExist(
      namesOf({"metadata.json", "tokenizer.json", "preprocessor.mlmodelc", "encoder.mlmodelc",
               "decoder.mlmodelc", "joint.mlmodelc"}),
      corvaneEngineDirectory(corvaneModelsDirectory(),
                             CorvaneEngine::of(CorvaneEngine::Kind::nemotronMultilingual)));
}

bool ModelManager::hasParakeetUnifiedFiles() const {
  return allFilesExist(
      namesOf({"parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc",
               "parakeet_unified_decoder.mlmodelc",
               "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
               "metadata.json"}),
      corvaneEngineDirectory(corvaneModelsDirectory(),
                             CorvaneEngine::of(CorvaneEngine::Kind::parakeetUnified)));
}

bool ModelManager::hasCohereFiles() const {
  return allFilesExist(namesOf({"cohere_encoder.mlmodelc",
                                "cohere_decoder_cache_external_v2.mlmodelc", "vocab.json"}),
                       corvaneEngineDirectory(corvaneModelsDirectory(),
                                              CorvaneEngine::of(CorvaneEngine::Kind::cohere)));
}

bool ModelManager::allFilesExist(const std::vector<std::string>& names, const fs::path& folder) {
  std::error_code error;
  for (const std::string& name : names) {
    if (!fs::exists(folder / name, error)) return false;
  }
  return true;
}

std::optional<fs::path> ModelManager::whisperModelFolder(const std::string& internalName) const {
  const auto stored = defaults_.object(larkspurPathsKey);
  if (!stored) return std::nullopt;
  const auto* table = std::get_if<DefaultsDictionary>(&stored->storage);
  if (!table) return std::nullopt;
  for (const auto& [name, value] : *table) {
    if (!std::holds_alternative<std::string>(value.storage)) return std::nullopt;
  }
  const auto entry = table->find(internalName);
  if (entry == table->end()) return std::nullopt;
  const fs::path path = std::get<std::string>(entry->second.storage);
  // The table is outside input: a name may only ever lead inside the Whisper models folder, so
  // loading reads and deletion removes nothing else.
  if (path.is_absolute()) {
    std::error_code error;
    if (fs::exists(path, error) && isInside(path, larkspurModelsDirectory_)) return path;
    const fs::path last = path.lexically_normal().filename();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return larkspurModelsDirectory_ / last;
  }
  const fs::path folder = larkspurModelsDirectory_ / path;
  if (!isInside(folder, larkspurModelsDirectory_)) return std::nullopt;
  return folder.lexically_normal();
}

void ModelManager::migrateLegacyParakeetFolders() {
  for (const AsrModelVersion version : {AsrModelVersion::v2, AsrModelVersion::v3}) {
    const fs::path folder = corvaneModelsDirectory() / parakeetFolderName(version);
    const fs::path legacy = folder.parent_path() / (folder.filename().string() + "-coreml");
    std::error_code error;
    if (fs::exists(legacy, error) && !fs::exists(folder, error)) {
      fs::rename(legacy, folder, error);
    }
  }
}

void ModelManager::migrateEarlierModelsFolders() {
  moveEarlierModelsFolder(environment_.applicationSupport / "Corvane" / "Models",
                          corvaneModelsDirectory());
  moveEarlierModelsFolder(environment_.applicationSupport / "Larkspur" / "Models",
                          larkspurModelsDirectory_);
}

}  // namespace sayl
