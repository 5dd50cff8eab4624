#include "engine/models/stream_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "engine/models/download_error.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/models/testing/test_files.h"
#include "platform/net/net_error.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;
using testing::readFile;
using testing::writeFile;

using testing::kRepo;
constexpr std::int64_t kMiB = 1048576;

std::string lowercasePattern(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
  return content;
}

class StreamDownloadTest : public ::testing::Test {
 protected:
  struct Progress {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    std::atomic<std::int64_t> latest{0};
    ByteProgress callback() {
      return [this](std::int64_t written, std::int64_t total) {
        std::lock_guard lock(mutex);
        reports.emplace_back(written, total);
        latest = written;
      };
    }
  };

  platform::net::HttpResponse download(const std::string& path, std::int64_t resumeOffset,
                                       const platform::net::HttpRequest& request,
                                       std::int64_t minStall = kMiB, double window = 120,
                                       const ResponseObserver& onResponse = {}) {
    return streamDownload(request, target_, resumeOffset, path, minStall, window, session_,
                          progress_.callback(), onResponse, context_);
  }

  platform::net::HttpRequest requestFor(const std::string& file) {
    return platform::net::HttpRequest{hub_.resolveURL(kRepo, "main", file), {}, 60};
  }

  // Waits (in real time) until the transfer has written `bytes`.
  void awaitBytes(std::int64_t bytes) {
    ASSERT_TRUE(platform::testing::pollUntil([&] { return progress_.latest >= bytes; },
                                             std::to_string(bytes) + " bytes to be written"));
    ASSERT_EQ(progress_.latest, bytes);
  }

  TestHub hub_;
  platform::net::HttpSession session_;
  platform::testing::TemporaryFolder folder_;
  std::filesystem::path target_ = folder_ / "f.bin.partial";
  platform::clock::VirtualClock clock_;
  std::stop_source stop_;
  TransferContext context_{stop_.get_token(), &clock_};
  Progress progress_;
};

TEST_F(StreamDownloadTest, PartialContentIsAppendedAfterTheResumedBytes) {
  const std::string content = lowercasePattern(5000);
  hub_.addFile(kRepo, "main", "f.bin", content);
  writeFile(target_, content.substr(0, 1000));
  auto request = requestFor("f.bin");
  request.headers.set("Range", "bytes=1000-");

  const auto response = download("f.bin", 1000, request);
  EXPECT_EQ(response.statusCode, 206);
  EXPECT_EQ(readFile(target_), content);
  ASSERT_FALSE(progress_.reports.empty());
  EXPECT_GT(progress_.reports.front().first, 1000);
  EXPECT_EQ(progress_.reports.back(), std::make_pair(std::int64_t{5000}, std::int64_t{5000}));
}

TEST_F(StreamDownloadTest, AWholeFileAnswerRewritesFromTheStart) {
  const std::string content = lowercasePattern(3000);
  hub_.addFile(kRepo, "main", "f.bin", content);
  writeFile(target_, std::string(1000, 'x'));
  const auto response = download("f.bin", 1000, requestFor("f.bin"));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(readFile(target_), content);
  EXPECT_LE(progress_.reports.front().first, 3000);
  EXPECT_EQ(progress_.reports.back().first, 3000);
}

TEST_F(StreamDownloadTest, TheExpectedTotalComesFromContentRangeElseTheLength) {
  const struct {
    const char* name;
    int status;
    const char* contentRange;
    bool sendLength;
    std::int64_t resumeOffset;
    std::int64_t total;
  } cases[] = {
      {"range total", 206, "bytes 7-16/5000", true, 7, 5000},
      {"unknown total", 206, "bytes 7-16/*", true, 7, 17},
      {"no range", 200, nullptr, true, 7, 10},
      {"nothing known", 200, nullptr, false, 0, -1},
  };
  for (const auto& c : cases) {
    TestHttpResponse response = TestHub::status(c.status, "0123456789");
    if (c.contentRange != nullptr) response.headers.set("Content-Range", c.contentRange);
    response.sendContentLength = c.sendLength;
    hub_.enqueue("/scripted", response);
    writeFile(target_, std::string(static_cast<std::size_t>(c.resumeOffset), 'r'));
    progress_.reports.clear();
    download("f", c.resumeOffset, {hub_.baseURL() + "/scripted", {}, 60});
    ASSERT_FALSE(progress_.reports.empty()) << c.name;
    EXPECT_EQ(progress_.reports.back().second, c.total) << c.name;
  }
}

TEST_F(StreamDownloadTest, AnErrorStatusIsReturnedAndItsBodyDropped) {
  writeFile(target_, "kept");
  std::vector<int> seen;
  const auto response =
      download("missing.bin", 0, requestFor("missing.bin"), kMiB, 120,
               [&](const platform::net::HttpResponse& r) { seen.push_back(r.statusCode); });
  EXPECT_EQ(response.statusCode, 404);
  EXPECT_EQ(seen, std::vector<int>{404});
  EXPECT_EQ(readFile(target_), "kept");
  EXPECT_TRUE(progress_.reports.empty());
}

TEST_F(StreamDownloadTest, TheWatchdogNeedsMinStallBytesInEveryWindow) {
  const struct {
    std::int64_t arrived;
    bool stalls;
  } cases[] = {{kMiB - 1, true}, {kMiB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrived);
    progress_.latest = 0;
    hub_.addFile(kRepo, "main", "big.bin", lowercasePattern(2 * kMiB));
    TestHttpResponse shape;
    shape.stallAfterBytes = static_cast<std::size_t>(c.arrived);
    hub_.enqueueShaped(TestHub::resolveTarget(kRepo, "main", "big.bin"), shape);

    platform::log::ScopedCaptureSink sink;
    auto running = std::async(std::launch::async,
                              [&] { return download("big.bin", 0, requestFor("big.bin")); });
    awaitBytes(c.arrived);
    clock_.advance(platform::clock::seconds(120));
    if (c.stalls) {
      try {
        running.get();
        ADD_FAILURE() << "no stall";
      } catch (const DownloadError& error) {
        EXPECT_EQ(error.kind(), DownloadErrorKind::stalled);
        EXPECT_EQ(error.window(), 120);
      }
      EXPECT_EQ(testing::messagesOf(sink, "DownloadUtils"),
                std::vector<std::string>{
                    "Download of big.bin stalled (<1048576 bytes in 120s); cancelling for retry."});
      EXPECT_EQ(std::filesystem::file_size(target_), static_cast<std::uintmax_t>(c.arrived));
    } else {
      hub_.server().releaseStalls();
      EXPECT_EQ(running.get().statusCode, 200);
      EXPECT_EQ(std::filesystem::file_size(target_), static_cast<std::uintmax_t>(2 * kMiB));
    }
  }
}

TEST_F(StreamDownloadTest, AZeroThresholdOrWindowMeansNoWatchdog) {
  hub_.addFile(kRepo, "main", "f.bin", lowercasePattern(1000));
  for (const auto& [minStall, window] : {std::pair<std::int64_t, double>{0, 120}, {kMiB, 0}}) {
    progress_.latest = 0;
    TestHttpResponse shape;
    shape.stallAfterBytes = 10;
    hub_.enqueueShaped(TestHub::resolveTarget(kRepo, "main", "f.bin"), shape);
    auto running = std::async(std::launch::async, [&] {
      return download("f.bin", 0, requestFor("f.bin"), minStall, window);
    });
    awaitBytes(10);
    EXPECT_EQ(clock_.pendingAlarmCount(), 0u);
    hub_.server().releaseStalls();
    EXPECT_EQ(running.get().statusCode, 200);
  }
}

TEST_F(StreamDownloadTest, AStopBeforeTheStartSendsNoRequest) {
  stop_.request_stop();
  EXPECT_THROW(download("f.bin", 0, requestFor("f.bin")), platform::CancellationError);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(StreamDownloadTest, AStopDuringTheTransferKeepsTheBytesWritten) {
  hub_.addFile(kRepo, "main", "f.bin", lowercasePattern(1000));
  TestHttpResponse shape;
  shape.stallAfterBytes = 400;
  hub_.enqueueShaped(TestHub::resolveTarget(kRepo, "main", "f.bin"), shape);
  auto running =
      std::async(std::launch::async, [&] { return download("f.bin", 0, requestFor("f.bin")); });
  awaitBytes(400);
  stop_.request_stop();
  try {
    running.get();
    ADD_FAILURE() << "not cancelled";
  } catch (const platform::net::NetError& error) {
    EXPECT_EQ(error.kind(), platform::net::NetErrorKind::cancelled);
  }
  EXPECT_EQ(std::filesystem::file_size(target_), 400u);
}

TEST_F(StreamDownloadTest, AnUnwritableTargetFailsWithTheFileSystemError) {
  hub_.addFile(kRepo, "main", "f.bin", lowercasePattern(100));
  target_ = folder_ / "no-such-folder" / "f.bin.partial";
  EXPECT_THROW(download("f.bin", 0, requestFor("f.bin")), std::filesystem::filesystem_error);
  EXPECT_FALSE(std::filesystem::exists(target_));
}

}  // namespace
}  // namespace corvane
