#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/testing/pocket_tts_test_packs.h"
#include "platform/log/log_settings.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::testing {

// The tiny packs on a loopback hub, a private base folder for the downloads (the synthesis
// cache is never touched) and the captured log.
class PocketTtsPackFixture : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    savedLogSettings_ = platform::log::logSettings();
    platform::log::setLogSettings({platform::log::Level::debug, false, false});
    servePocketTtsTestRepository(hub_, POCKET_TTS_TEST_PACKS, leaveOut_);
  }
  void TearDown() override {
    platform::log::setLogSettings(savedLogSettings_);
    DownloadFixture::TearDown();
  }

  static std::filesystem::path madeRepository() {
    return pocketTtsTestRepository(POCKET_TTS_TEST_PACKS);
  }
  std::filesystem::path repository() const { return models() / "Models" / "pocket-tts"; }
  std::filesystem::path languageRoot(PocketTtsLanguage language) const {
    return repository() / repositoryPath(language);
  }

  // Copies the made repository's `path` into the local cache, as a finished download leaves it.
  void cache(const std::string& path) const {
    const auto to = repository() / path;
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy(madeRepository() / path, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }

  static std::string target(const std::string& path) {
    return platform::net::testing::TestHub::resolveTarget(kPocketTtsRepo, "main", path);
  }
  // Paths of the repository fetched since the last clearRequests, in order.
  std::vector<std::string> fetchedPaths() const {
    const std::string prefix = target("");
    std::vector<std::string> paths;
    for (const auto& request : hub_.requests()) {
      if (request.target.starts_with(prefix)) paths.push_back(request.target.substr(prefix.size()));
    }
    return paths;
  }
  bool fetched(const std::string& path) const {
    const auto paths = fetchedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
  std::vector<std::string> downloaderMessages() const {
    return messagesOf(sink_, "PocketTtsResourceDownloader");
  }
  bool downloaderLogged(const std::string& message) const {
    const auto lines = downloaderMessages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }

  // Set before SetUp to keep repository paths off the hub.
  std::function<bool(const std::string&)> leaveOut_;
  platform::log::LogSettings savedLogSettings_;
};

}  // namespace corvane::testing
