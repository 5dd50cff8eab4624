#pragma once

#include <filesystem>
#include <string>

#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/repo.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/log/log_settings.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::testing {

// The loopback hub of the recognizers' tests with the tiny offline-diarizer and CAM++ models
// made beside it, ready to be published.
class OfflineHubFixture : public OfflineDownloadFixture {
 protected:
  void SetUp() override {
    OfflineDownloadFixture::SetUp();
    // The prewarm reports at debug level.
    previousLevel_ = AppLogger::minimumLevel();
    previousSettings_ = platform::log::logSettings();
    AppLogger::setMinimumLevel(AppLogger::Level::debug);
    platform::log::LogSettings debug = previousSettings_;
    debug.minimumLevel = platform::log::Level::debug;
    platform::log::setLogSettings(debug);
    makeTinyOfflineModels(tiny_.path());
  }
  void TearDown() override {
    AppLogger::setMinimumLevel(previousLevel_);
    platform::log::setLogSettings(previousSettings_);
    OfflineDownloadFixture::TearDown();
  }

  std::filesystem::path tinyOffline() const { return tiny_ / "offline"; }
  std::filesystem::path tinyCampPlus() const { return tiny_ / "campplus"; }
  std::filesystem::path tinyCampPlusPackages() const { return tiny_ / "campplus-packages"; }

  // Every file of `folder` on the hub, at the root of `repo`'s `revision`.
  void publishContents(const std::string& repo, const std::string& revision,
                       const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(repo, revision, std::filesystem::relative(entry.path(), folder).generic_string(),
                   readFile(entry.path()));
    }
  }

  // The offline diarizer's four models and ψ, at the diarizer's pinned revision.
  void publishOfflineDiarizer() {
    publishContents(repoId(Repo::diarizer), std::string(kDiarizerPinnedRevision), tinyOffline());
  }
  void publishCampPlus() { publishContents(repoId(Repo::campPlus), "main", tinyCampPlus()); }

  std::vector<std::string> logOf(const std::string& category) const {
    return messagesOf(sink_, category);
  }

 private:
  platform::testing::TemporaryFolder tiny_;
  AppLogger::Level previousLevel_ = AppLogger::Level::info;
  platform::log::LogSettings previousSettings_;
};

}  // namespace corvane::testing
