#pragma once

#include <filesystem>
#include <string>

#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"
#include "engine/models/repo.h"
#include "engine/models/testing/test_files.h"
#include "platform/ml/ml_model.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::testing {

// A writable copy of a version's tiny model set in `root` (under the version's folder name, or
// `name`); returns the copy's folder.
inline std::filesystem::path copyParakeetTestModels(AsrModelVersion version,
                                                    const std::filesystem::path& root,
                                                    const std::string& name = {}) {
  const std::filesystem::path target = root / (name.empty() ? folderName(repo(version)) : name);
  std::filesystem::create_directories(target);
  std::filesystem::copy(
      parakeetTestModelFolder(version), target,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  return target;
}

// Puts a version's tiny set on the test hub under its repository, at revision "main"; the file
// named `skipped` (for example the vocabulary) is left out.
inline void publishParakeetTestModels(platform::net::testing::TestHub& hub, AsrModelVersion version,
                                      const std::string& skipped = {}) {
  const std::filesystem::path folder = parakeetTestModelFolder(version);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().lexically_relative(folder).generic_string();
    if (path == skipped) continue;
    hub.addFile(repoId(repo(version)), "main", path, readFile(entry.path()));
  }
}

// Which part of the tiny set a loaded model is ("preprocessor", "encoder", "decoder", "joint",
// "ctc head" or "preprocessor+encoder"), from the metadata the maker writes.
inline std::string parakeetTestModelPart(const platform::ml::MLModel& model) {
  const auto& defined = model.modelDescription().metadata.creatorDefined;
  const auto found = defined.find("com.sayl.parakeet.part");
  return found == defined.end() ? std::string() : found->second;
}

}  // namespace corvane::testing
