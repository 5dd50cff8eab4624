#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/repo.h"

namespace corvane {

// Replaces compiled stage bundles of an older build (no flexible-shape information) by the
// repository's current ones, keeping the old ones as backups until the new ones check out, and
// settles backups an interrupted run left behind. Callers hold the folder's
// KokoroAneFolderGuard: the coordinator keeps no state, the guard keeps two runs apart.
class KokoroAneModelCacheMigrationCoordinator {
 public:
  static constexpr std::string_view backupSuffix = ".pre-flexible-shape-migration";

  KokoroAneModelCacheMigrationCoordinator();
  virtual ~KokoroAneModelCacheMigrationCoordinator() = default;

  static KokoroAneModelCacheMigrationCoordinator& shared();

  virtual void migrateIfNeeded(Repo repo, const std::filesystem::path& modelsDirectory,
                               const std::filesystem::path& repositoryFolder,
                               const ProgressHandler& progressHandler = {});
  virtual void recoverInterruptedMigration(const std::filesystem::path& repositoryFolder,
                                           const std::vector<std::string>& bundleNames);
  virtual void rollBack(const std::vector<std::string>& movedNames,
                        const std::filesystem::path& repositoryFolder) noexcept;

  // The migrated bundles, ascending.
  static std::vector<std::string> bundleNames();
  static std::vector<std::string> staleBundleNames(const std::filesystem::path& repositoryFolder,
                                                   const std::vector<std::string>& bundleNames);
  // False for an absent bundle (the normal download fetches it).
  static bool lacksFlexibleShapeInformation(const std::string& bundleName,
                                            const std::filesystem::path& repositoryFolder);
  // A bundle of ours ("model.onnx") carries its shapes in its description; one with a program
  // ("model.mil") must hold the marker.
  static bool hasFlexibleShapeInformation(const std::filesystem::path& bundle);

 protected:
  // The repository download; a seam for tests that make it fail or deliver old bundles.
  virtual void downloadRepository(Repo repo, const std::filesystem::path& modelsDirectory,
                                  const ProgressHandler& progressHandler);

 private:
  AppLogger logger_;
};

}  // namespace corvane
