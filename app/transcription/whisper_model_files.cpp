#include "app/transcription/whisper_model_files.h"

#include <system_error>
#include <utility>
#include <vector>

namespace sayl {

namespace fs = std::filesystem;

bool containsCompiledModel(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return false;
  // Depth first, without following links into folders. A folder that cannot be opened or read
  // on is skipped and the walk goes on with the rest.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    fs::directory_iterator item(current, error);
    if (error) continue;
    for (; item != fs::directory_iterator(); item.increment(error)) {
      if (item->path().extension() == ".mlmodelc") return true;
      std::error_code typeError;
      if (item->is_directory(typeError) && !item->is_symlink(typeError)) {
        pending.push_back(item->path());
      }
    }
  }
  return false;
}

bool hasTokenizerFiles(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder / "tokenizer.json", error) &&
         fs::exists(folder / "tokenizer_config.json", error);
}

namespace {

// Copies the shared tokenizer into `target`; a partial copy is removed again.
bool copySharedTokenizer(const fs::path& shared, const fs::path& target) {
  std::error_code created;
  fs::create_directories(target.parent_path(), created);
  std::error_code ignored;
  fs::remove_all(target, ignored);
  std::error_code copied;
  fs::copy(shared, target, fs::copy_options::recursive, copied);
  if (!created && !copied) return true;
  fs::remove_all(target, ignored);
  return false;
}

}  // namespace

std::vector<std::pair<ModelVariant, fs::path>> tokenizersToDownload(
    const std::vector<std::pair<CatalogueModel, fs::path>>& models,
    const fs::path& documentsFolder) {
  std::vector<std::pair<ModelVariant, fs::path>> missing;
  for (const auto& [model, folder] : models) {
    if (!containsCompiledModel(folder)) continue;
    const auto variant = whisperVariant(model.internalName);
    if (!variant) continue;
    const std::string subPath = tokenizerSubPath(*variant);
    const fs::path target = folder / subPath;
    if (hasTokenizerFiles(target)) continue;
    const fs::path shared = documentsFolder / "huggingface" / subPath;
    if (hasTokenizerFiles(shared) && copySharedTokenizer(shared, target)) continue;
    missing.emplace_back(*variant, folder);
  }
  return missing;
}

}  // namespace sayl
