#include "engine/models/asset_downloader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <tuple>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/testing/hub_faults.h"
#include "engine/models/testing/instant_retries.h"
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

// The faults a hostile hub can put into a plain GET, for each way an asset is received: no
// body past its bound, no HTML page kept, nothing kept of a cut or stalled body, no link
// followed at the partial file.
enum class AssetFetch { dataMode, fileMode, fetchData };

class AssetDownloaderFaultTest
    : public AssetDownloaderTest,
      public ::testing::WithParamInterface<std::tuple<AssetFetch, testing::HubFault>> {
 protected:
  // The bound of the file mode here: small, so that a wrong body soon passes it.
  static constexpr std::int64_t kFileBound = 4096;

  std::int64_t bound(AssetFetch fetch) const {
    return fetch == AssetFetch::fileMode ? kFileBound : DownloadLimits::inMemoryBody;
  }
  fs::path destination() const { return temp_ / "assets" / "deep" / "af.bin"; }
  fs::path outside() const { return temp_ / "elsewhere.bin"; }

  void serve(AssetFetch fetch, testing::HubFault fault) {
    using testing::HubFault;
    const std::string target = TestHub::resolveTarget(kRepo, "main", "voices/af.bin");
    platform::net::testing::TestHttpResponse shape;
    switch (fault) {
      case HubFault::oversizedBody:
        hub_.addFile(kRepo, "main", "voices/af.bin",
                     std::string(bound(fetch) + testing::kOversizedExtra, 'v'));
        break;
      case HubFault::endlessBody:
        shape.endless = true;
        hub_.enqueueShaped(target, shape);
        break;
      case HubFault::htmlPage:
        hub_.enqueue(target, TestHub::htmlPage(200));
        break;
      case HubFault::truncatedBody:
        shape.stallAfterBytes = 5;
        shape.closeAtStall = true;
        hub_.enqueueShaped(target, shape);
        break;
      case HubFault::stalledBody:
        shape.stallAfterBytes = 0;
        hub_.enqueueShaped(target, shape);
        break;
      case HubFault::linkAtPartial:
        writeFile(outside(), "someone else's file");
        fs::create_directories(destination().parent_path());
        fs::create_symlink(outside(), destination().string() + ".partial");
        break;
      default:
        break;
    }
  }

  void run(AssetFetch fetch, const TransferContext& context) {
    switch (fetch) {
      case AssetFetch::dataMode:
        AssetDownloader::download(descriptor(dataMode()), session_, logger_, context);
        break;
      case AssetFetch::fileMode:
        AssetDownloader::download(descriptor(fileMode()), session_, logger_, context, kFileBound);
        break;
      case AssetFetch::fetchData:
        fetched_ = AssetDownloader::fetchData(descriptor(dataMode()).remoteURL, "voice af",
                                              session_, logger_, context);
        break;
    }
  }

  std::string fetched_;
};

TEST_P(AssetDownloaderFaultTest, TheFetchRefusesOrSurvivesTheFault) {
  const auto [fetch, fault] = GetParam();
  serve(fetch, fault);
  // A stalled answer meets a watchdog whose every window ends at once.
  testing::InstantClock instant;
  const TransferContext context{{}, fault == testing::HubFault::stalledBody ? &instant : nullptr};
  std::exception_ptr error;
  try {
    run(fetch, context);
  } catch (...) {
    error = std::current_exception();
  }

  if (testing::failsTheFetch(fault)) {
    ASSERT_TRUE(error) << "the fault must fail the fetch";
    if (fault == testing::HubFault::oversizedBody) {
      EXPECT_LT(hub_.server().bytesSent(), testing::kOversizedExtra);
    }
    if (fault == testing::HubFault::endlessBody) {
      EXPECT_LT(hub_.server().bytesSent(),
                static_cast<std::size_t>(bound(fetch)) + testing::kBoundedTransferBytes);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination().string() + ".partial")));
    EXPECT_TRUE(fetched_.empty());
    return;
  }
  ASSERT_FALSE(error) << localizedDescription(error);
  EXPECT_EQ(readFile(destination()), "voice bytes");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination())));
  EXPECT_EQ(readFile(outside()), "someone else's file");
}

std::string faultCaseName(
    const ::testing::TestParamInfo<std::tuple<AssetFetch, testing::HubFault>>& info) {
  static constexpr const char* kFetches[] = {"data mode", "file mode", "fetchData"};
  std::string name = std::string(kFetches[static_cast<int>(std::get<0>(info.param))]) + " " +
                     testing::faultName(std::get<1>(info.param));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Every fault but those of a listing and of a resume, which a plain GET never makes; a partial
// file only the file mode has.
std::vector<std::tuple<AssetFetch, testing::HubFault>> assetFaultCases() {
  std::vector<std::tuple<AssetFetch, testing::HubFault>> cases;
  for (const AssetFetch fetch :
       {AssetFetch::dataMode, AssetFetch::fileMode, AssetFetch::fetchData}) {
    for (const testing::HubFault fault : testing::allHubFaults()) {
      if (testing::isListingFault(fault) || fault == testing::HubFault::resumeFromWrongOffset) {
        continue;
      }
      if (fault == testing::HubFault::linkAtPartial && fetch != AssetFetch::fileMode) continue;
      cases.emplace_back(fetch, fault);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FetchesAndFaults, AssetDownloaderFaultTest,
                         ::testing::ValuesIn(assetFaultCases()), faultCaseName);

// An HTML page sent as any other type is still no asset.
TEST_F(AssetDownloaderTest, AnHtmlBodyOfAnotherTypeIsRefused) {
  hub_.addFile(kRepo, "main", "voices/af.bin", "<!DOCTYPE html><html><body>Sign in</body></html>");
  for (const auto& mode : {dataMode(), fileMode()}) {
    try {
      AssetDownloader::download(descriptor(mode), session_, logger_);
      FAIL() << "an HTML page was kept";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidArtifact);
    }
    EXPECT_FALSE(fs::exists(temp_ / "assets" / "deep" / "af.bin"));
  }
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
