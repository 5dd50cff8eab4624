#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/test_files.h"

namespace corvane::testing {

// A loopback hub with the user's data folder pointed at a private folder, so the recognizers'
// default models folder ("<data>/Corvane/Models") lies inside the test's own folder.
class OfflineDownloadFixture : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (const char* previous = getenv("XDG_DATA_HOME")) previousDataHome_ = previous;
    setenv("XDG_DATA_HOME", models().c_str(), 1);
  }
  void TearDown() override {
    if (previousDataHome_) {
      setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    DownloadFixture::TearDown();
  }

  std::filesystem::path modelsFolder() const { return models() / "Corvane" / "Models"; }

  // Every file of a local model folder, published on the hub under `as` (its own name when
  // empty).
  void publishFolder(const std::string& repo, const std::filesystem::path& folder,
                     const std::string& as = {}) {
    const std::string name = as.empty() ? folder.filename().string() : as;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(repo, "main",
                   name + "/" + std::filesystem::relative(entry.path(), folder).generic_string(),
                   readFile(entry.path()));
    }
  }

  std::optional<std::string> previousDataHome_;
};

}  // namespace corvane::testing
