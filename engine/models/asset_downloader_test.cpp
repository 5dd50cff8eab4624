#include "engine/models/asset_downloader.h"

#include <gtest/gtest.h>

#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::net::testing::TestHub;
using testing::readFile;
using testing::writeFile;

constexpr const char* kRepo = "CorvaneLabs/kokoro-82m-coreml";

class AssetDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { hub_.addFile(kRepo, "main", "voices/af.bin", "voice bytes"); }

  AssetDownloader::Descriptor descriptor(AssetDownloader::TransferMode mode,
                                         bool skipIfExists = true) const {
    return {"voice af", hub_.resolveURL(kRepo, "main", "voices/af.bin"),
            temp_ / "assets" / "deep" / "af.bin", skipIfExists, std::move(mode)};
  }
  static AssetDownloader::TransferMode dataMode() {
    return AssetDownloader::TransferMode::data(AssetDownloader::writeDataAtomically);
  }
  static AssetDownloader::TransferMode fileMode() {
    return AssetDownloader::TransferMode::file(AssetDownloader::moveItemReplacingExisting);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (const auto& record : sink_.records()) lines.push_back(record.message);
    return lines;
  }

  TestHub hub_;
  platform::testing::TemporaryFolder temp_;
  platform::net::HttpSession session_;
  AppLogger logger_{"Assets"};
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(AssetDownloaderTest, BothModesFetchIntoNewFoldersAndReplaceWhenAsked) {
  for (const auto& mode : {dataMode(), fileMode()}) {
    fs::remove_all(temp_ / "assets");
    const auto first = AssetDownloader::download(descriptor(mode), session_, logger_);
    EXPECT_EQ(first, temp_ / "assets" / "deep" / "af.bin");
    EXPECT_EQ(readFile(first), "voice bytes");
    writeFile(first, "older");
    AssetDownloader::download(descriptor(mode, false), session_, logger_);
    EXPECT_EQ(readFile(first), "voice bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(first.parent_path()), fs::directory_iterator()),
              1);
  }
  EXPECT_EQ(messages().front(), "Downloading voice af\u2026");
  EXPECT_EQ(messages()[1], "Cached voice af at " + (temp_ / "assets/deep/af.bin").string());
}

// A kill in the middle of an earlier download left its temporaries beside the destination; the
// next download of the asset clears them, and only them.
TEST_F(AssetDownloaderTest, TemporariesAKillLeftBehindAreClearedAtTheNextDownload) {
  const fs::path folder = temp_ / "assets" / "deep";
  writeFile(folder / ".af.bin.download-Ab12Cd", "half of a voice");
  fs::create_directories(folder / ".af.bin.download-Zz99yy");
  writeFile(folder / ".af.bin.download-notmine", "kept");
  writeFile(folder / ".other.bin.download-Ab12Cd", "kept");
  AssetDownloader::download(descriptor(fileMode()), session_, logger_);
  EXPECT_FALSE(fs::exists(folder / ".af.bin.download-Ab12Cd"));
  EXPECT_FALSE(fs::exists(folder / ".af.bin.download-Zz99yy"));
  EXPECT_TRUE(fs::exists(folder / ".af.bin.download-notmine"));
  EXPECT_TRUE(fs::exists(folder / ".other.bin.download-Ab12Cd"));
  EXPECT_EQ(readFile(folder / "af.bin"), "voice bytes");
}

TEST_F(AssetDownloaderTest, AnExistingDestinationIsReturnedWithoutARequest) {
  writeFile(temp_ / "assets" / "deep" / "af.bin", "");
  EXPECT_EQ(AssetDownloader::download(descriptor(dataMode()), session_, logger_),
            temp_ / "assets" / "deep" / "af.bin");
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(AssetDownloaderTest, ADanglingLinkAtTheDestinationIsFetched) {
  for (const auto& mode : {dataMode(), fileMode()}) {
    fs::remove_all(temp_ / "assets");
    fs::create_directories(temp_ / "assets" / "deep");
    fs::create_symlink(temp_ / "gone.bin", temp_ / "assets" / "deep" / "af.bin");
    const auto path = AssetDownloader::download(descriptor(mode), session_, logger_);
    EXPECT_EQ(readFile(path), "voice bytes");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_FALSE(fs::exists(temp_ / "gone.bin"));
  }
}

TEST_F(AssetDownloaderTest, StatusesOutsideSuccessFailWithoutWriting) {
  const std::string target = TestHub::resolveTarget(kRepo, "main", "voices/af.bin");
  for (int status : {404, 500, 403}) {
    // One scripted answer for each of the three requests below.
    for (int request = 0; request < 3; ++request) {
      hub_.enqueue(target, TestHub::status(status, "nope"));
    }
    try {
      AssetDownloader::download(descriptor(dataMode()), session_, logger_);
      FAIL() << status;
    } catch (const AssetDownloader::Error& error) {
      EXPECT_EQ(error.statusCode(), status);
      EXPECT_EQ(error.what(), "Unexpected response (status " + std::to_string(status) +
                                  ") while downloading voice af");
    }
    EXPECT_THROW(AssetDownloader::download(descriptor(fileMode()), session_, logger_),
                 AssetDownloader::Error);
    EXPECT_THROW(
        AssetDownloader::fetchData(descriptor(dataMode()).remoteURL, "voice af", session_, logger_),
        AssetDownloader::Error);
    EXPECT_FALSE(fs::exists(temp_ / "assets" / "deep" / "af.bin"));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(temp_ / "assets" / "deep"), fs::directory_iterator()),
        0);
  }
}

TEST_F(AssetDownloaderTest, ANonHttpURLFailsWithMinusOne) {
  writeFile(temp_ / "source.bin", "x");
  auto local = descriptor(dataMode());
  local.remoteURL = "file://" + (temp_ / "source.bin").string();
  try {
    AssetDownloader::download(local, session_, logger_);
    FAIL() << "not an HTTP response";
  } catch (const AssetDownloader::Error& error) {
    EXPECT_EQ(error.statusCode(), -1);
  }
}

TEST_F(AssetDownloaderTest, AHandlerErrorReachesTheCallerWithoutTheCachedLine) {
  auto failing = descriptor(AssetDownloader::TransferMode::data(
      [](const std::string&, const fs::path&) { throw std::runtime_error("disk full"); }));
  EXPECT_THROW(AssetDownloader::download(failing, session_, logger_), std::runtime_error);
  EXPECT_EQ(messages(), std::vector<std::string>{"Downloading voice af\u2026"});
}

TEST_F(AssetDownloaderTest, FetchDataReturnsTheBody) {
  EXPECT_EQ(
      AssetDownloader::fetchData(descriptor(dataMode()).remoteURL, "voice af", session_, logger_),
      "voice bytes");
}

TEST(MoveItemReplacingExistingTest, AFailedMoveLeavesThePreviousItem) {
  platform::testing::TemporaryFolder temp;
  writeFile(temp / "current.bin", "previous");
  EXPECT_THROW(
      AssetDownloader::moveItemReplacingExisting(temp / "missing.bin", temp / "current.bin"),
      fs::filesystem_error);
  EXPECT_EQ(readFile(temp / "current.bin"), "previous");
}

TEST(MoveItemReplacingExistingTest, AFolderWithContentIsReplacedWhole) {
  platform::testing::TemporaryFolder temp;
  writeFile(temp / "bundle" / "old.txt", "old");
  writeFile(temp / "incoming" / "new.txt", "new");
  AssetDownloader::moveItemReplacingExisting(temp / "incoming", temp / "bundle");
  EXPECT_EQ(readFile(temp / "bundle" / "new.txt"), "new");
  EXPECT_FALSE(fs::exists(temp / "bundle" / "old.txt"));
  EXPECT_FALSE(fs::exists(temp / "incoming"));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace corvane
