#include "engine/tts/kokoro/kokoro_ane_model_cache_migration.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "engine/models/download_config.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo_download.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/files/read_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFlexibleShapeMarker = "[FlexibleShapeInformation =";

fs::path backupOf(const fs::path& folder, const std::string& name) {
  return folder / (name + std::string(KokoroAneModelCacheMigrationCoordinator::backupSuffix));
}

std::string joinedKokoroNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

bool existsNoFollow(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The model layer's one completeness rule: every file loading reads, and nothing still being
// downloaded. A bundle an interrupted download left behind is not an older build's bundle.
bool isComplete(const fs::path& folder, const std::string& name) {
  return DownloadUtils::missingOrIncompleteModels(folder, {name}).empty();
}

}  // namespace

KokoroAneModelCacheMigrationCoordinator::KokoroAneModelCacheMigrationCoordinator()
    : logger_("KokoroAneModelCacheMigration") {}

KokoroAneModelCacheMigrationCoordinator& KokoroAneModelCacheMigrationCoordinator::shared() {
  static KokoroAneModelCacheMigrationCoordinator coordinator;
  return coordinator;
}

std::vector<std::string> KokoroAneModelCacheMigrationCoordinator::bundleNames() {
  const auto& names = ModelNames::KokoroAne::requiredModels();
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool KokoroAneModelCacheMigrationCoordinator::hasFlexibleShapeInformation(const fs::path& bundle) {
  std::error_code error;
  if (fs::is_regular_file(bundle / "model.onnx", error)) return true;
  const std::optional<std::string> program =
      platform::files::readWholeFile(bundle / "model.mil", error);
  return program && program->find(kFlexibleShapeMarker) != std::string::npos;
}

bool KokoroAneModelCacheMigrationCoordinator::lacksFlexibleShapeInformation(
    const std::string& bundleName, const fs::path& repositoryFolder) {
  const fs::path bundle = repositoryFolder / bundleName;
  // Absent or unfinished: the normal download fetches or resumes it.
  if (!existsNoFollow(bundle) || !isComplete(repositoryFolder, bundleName)) return false;
  return !hasFlexibleShapeInformation(bundle);
}

std::vector<std::string> KokoroAneModelCacheMigrationCoordinator::staleBundleNames(
    const fs::path& repositoryFolder, const std::vector<std::string>& names) {
  std::vector<std::string> stale;
  for (const auto& name : names) {
    if (lacksFlexibleShapeInformation(name, repositoryFolder)) stale.push_back(name);
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

void KokoroAneModelCacheMigrationCoordinator::recoverInterruptedMigration(
    const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& name : sorted) {
    const fs::path backup = backupOf(folder, name);
    if (!existsNoFollow(backup)) continue;
    const fs::path live = folder / name;
    if (existsNoFollow(live) && !isComplete(folder, name)) {
      // The replacement's download was cut short: it resumes, and the backup waits until the
      // replacement is whole.
      logger_.info("Resuming the interrupted replacement of Kokoro ANE bundle " + name);
      continue;
    }
    if (existsNoFollow(live) && hasFlexibleShapeInformation(live)) {
      std::error_code error;
      fs::remove_all(backup, error);
      if (error) {
        logger_.warning("Could not remove stale Kokoro ANE migration backup at " + backup.string() +
                        ": " + error.message());
      }
      continue;
    }
    if (existsNoFollow(live)) fs::remove_all(live);
    fs::rename(backup, live);
    logger_.info("Recovered interrupted Kokoro ANE cache migration for " + name);
  }
}

void KokoroAneModelCacheMigrationCoordinator::rollBack(const std::vector<std::string>& movedNames,
                                                       const fs::path& folder) noexcept {
  for (auto name = movedNames.rbegin(); name != movedNames.rend(); ++name) {
    std::error_code error;
    const fs::path live = folder / *name;
    if (existsNoFollow(live)) fs::remove_all(live, error);
    const fs::path backup = backupOf(folder, *name);
    if (!error && existsNoFollow(backup)) fs::rename(backup, live, error);
    if (error) {
      logger_.error("Failed to roll back Kokoro ANE cache migration for " + *name + ": " +
                    error.message());
    }
  }
}

void KokoroAneModelCacheMigrationCoordinator::downloadRepository(
    Repo repo, const fs::path& modelsDirectory, const ProgressHandler& progressHandler) {
  DownloadUtils::downloadRepo(repo, modelsDirectory, std::nullopt, {},
                              DownloadConfig::defaultConfig(), progressHandler);
}

void KokoroAneModelCacheMigrationCoordinator::migrateIfNeeded(
    Repo repo, const fs::path& modelsDirectory, const fs::path& folder,
    const ProgressHandler& progressHandler) {
  const std::vector<std::string> names = bundleNames();
  recoverInterruptedMigration(folder, names);
  const std::vector<std::string> stale = staleBundleNames(folder, names);
  if (stale.empty()) return;
  logger_.warning("Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: " +
                  joinedKokoroNames(stale));

  std::vector<std::string> moved;
  for (const auto& name : stale) {
    try {
      fs::rename(folder / name, backupOf(folder, name));
    } catch (...) {
      rollBack(moved, folder);
      throw;
    }
    moved.push_back(name);
  }
  try {
    downloadRepository(repo, modelsDirectory, progressHandler);
  } catch (...) {
    rollBack(moved, folder);
    throw;
  }
  std::vector<std::string> stillLacking;
  for (const auto& name : moved) {
    const fs::path bundle = folder / name;
    if (!existsNoFollow(bundle) || !hasFlexibleShapeInformation(bundle)) {
      stillLacking.push_back(name);
    }
  }
  if (!stillLacking.empty()) {
    rollBack(moved, folder);
    throw KokoroAneError::downloadFailed(
        "Replacement bundles still lack FlexibleShapeInformation: " +
        joinedKokoroNames(stillLacking));
  }
  for (const auto& name : moved) {
    std::error_code error;
    const fs::path backup = backupOf(folder, name);
    fs::remove_all(backup, error);
    if (error) {
      logger_.warning("Could not remove Kokoro ANE migration backup at " + backup.string() + ": " +
                      error.message());
    }
  }
  logger_.info("Kokoro ANE flexible-shape cache migration completed");
}

}  // namespace corvane
