#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/repo.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// What tells the two Chatterbox editions' model sets apart; the steps are the same.
struct ChatterboxModelSetRecipe {
  const AppLogger& logger;
  Repo repo;
  std::optional<std::string> variant;
  // Models first, then the auxiliary files, as they must all exist.
  std::span<const std::string> modelNames;
  std::span<const std::string_view> auxNames;
  std::string foundLine;        // followed by the folder's path
  std::string downloadingLine;  // logged before the repository download
  std::string fetchLabel;       // "chatterbox" or "chatterbox-nano"
};

// The synthesis cache's "Models" folder, created when missing.
std::filesystem::path chatterboxDefaultModelsDirectory();

// Makes sure every file is present in `repoDir`: the repository download when any is missing,
// then a plain fetch of each auxiliary file still missing.
void ensureChatterboxRepository(const ChatterboxModelSetRecipe& recipe,
                                const std::filesystem::path& base,
                                const std::filesystem::path& repoDir,
                                const ProgressHandler& progressHandler);

// Fetches each auxiliary file that is missing from the hub's "main" revision.
void fetchChatterboxAuxFiles(const ChatterboxModelSetRecipe& recipe,
                             const std::filesystem::path& repoDir);

// A model folder loaded on the processor and graphics units.
std::shared_ptr<platform::ml::MLModel> loadChatterboxModel(const std::filesystem::path& folder);

// Runs `load` and, when it fails outside offline mode and not by cancellation, removes the
// auxiliary files, fetches them again and runs `load` once more.
void loadChatterboxAuxWithRepair(const ChatterboxModelSetRecipe& recipe,
                                 const std::filesystem::path& repoDir,
                                 const std::function<void()>& load);

}  // namespace corvane
