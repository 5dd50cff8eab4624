#include "engine/models/resumable_download.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/retry_policy.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/models/testing/test_files.h"
#include "platform/files/atomic_file.h"
#include "platform/net/digest.h"
#include "platform/net/net_error.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;
using testing::readFile;
using testing::writeFile;

using testing::kRepo;
constexpr const char* kFile = "weights/f.bin";

std::string patterned(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('A' + i % 26);
  return content;
}

std::string sha256(const std::string& content) {
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(content);
  return platform::net::hexString(digest.finish());
}

class ResumableDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelRegistry::setBaseURL(hub_.baseURL());
    env_.unset("HF_TOKEN");
  }

  fs::path attempt(int number, std::int64_t expected,
                   const std::optional<RemoteFile::ContentID>& contentID = std::nullopt,
                   const ByteProgress& onProgress = {}) {
    return DownloadUtils::resumableDownload(
        number, kFile, DownloadUtils::authorizedRequest(hub_.resolveURL(kRepo, "main", kFile), 60),
        partial_, sidecar_, expected, DownloadConfig{}, session_, onProgress, contentID);
  }

  template <typename Error>
  Error failure(const std::function<void()>& action) {
    try {
      action();
    } catch (const Error& error) {
      return error;
    }
    throw std::runtime_error("the expected error was not thrown");
  }

  // The next transfer of the file breaks off after `bytes` bytes.
  void cutAfter(std::size_t bytes) {
    TestHttpResponse cut;
    cut.stallAfterBytes = bytes;
    cut.closeAtStall = true;
    hub_.enqueueShaped(TestHub::resolveTarget(kRepo, "main", kFile), cut);
  }

  std::vector<platform::net::testing::TestHttpRequest> fileRequests() {
    return hub_.requestsFor(TestHub::resolveTarget(kRepo, "main", kFile));
  }

  testing::ScopedEnvironment env_;
  TestHub hub_;
  platform::net::HttpSession session_;
  platform::testing::TemporaryFolder folder_;
  fs::path partial_ = folder_ / "f.bin.partial";
  fs::path sidecar_ = folder_ / "f.bin.partial.etag";
  const std::string content_ = patterned(5000);
  const std::string etag_ = "\"" + sha256(content_) + "\"";
};

TEST_F(ResumableDownloadTest, AFreshDownloadKeepsAValidatorOnlyWhileItRuns) {
  hub_.addFile(kRepo, "main", kFile, content_);
  std::optional<std::string> sidecarDuringTransfer;
  const auto result = attempt(1, 5000, std::nullopt, [&](std::int64_t, std::int64_t) {
    if (!sidecarDuringTransfer) sidecarDuringTransfer = readFile(sidecar_);
  });
  EXPECT_EQ(result, partial_);
  EXPECT_EQ(readFile(partial_), content_);
  EXPECT_EQ(sidecarDuringTransfer, etag_);
  EXPECT_FALSE(fs::exists(sidecar_));
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].headers.contains("Range"));
  EXPECT_FALSE(requests[0].headers.contains("If-Range"));
}

// A downloaded file and a file written atomically get one mode: private to the user.
TEST_F(ResumableDownloadTest, ADownloadedFileHasTheModeOfAnAtomicWrite) {
  hub_.addFile(kRepo, "main", kFile, content_);
  attempt(1, 5000);
  platform::files::writeFileAtomically(folder_ / "written", "x");
  const auto mode = [](const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::all;
  };
  EXPECT_EQ(mode(partial_), mode(folder_ / "written"));
  EXPECT_EQ(mode(partial_), fs::perms::owner_read | fs::perms::owner_write);
}

// Without a listed size the body is still bounded: a body past the bound is stopped there and
// nothing of it is kept.
TEST_F(ResumableDownloadTest, AnUnlistedBodyStopsAtItsBound) {
  hub_.addFile(kRepo, "main", kFile, content_);
  const auto error = failure<DownloadError>([&] {
    DownloadUtils::resumableDownload(
        1, kFile, DownloadUtils::authorizedRequest(hub_.resolveURL(kRepo, "main", kFile), 60),
        partial_, sidecar_, -1, DownloadConfig{}, session_, {}, std::nullopt, {}, 4000);
  });
  EXPECT_EQ(error.kind(), DownloadErrorKind::invalidArtifact);
  EXPECT_FALSE(fs::exists(partial_));
}

TEST_F(ResumableDownloadTest, AnInterruptedTransferResumesWithRangeAndIfRange) {
  hub_.addFile(kRepo, "main", kFile, content_);
  cutAfter(1000);

  EXPECT_THROW(attempt(1, 5000), platform::net::NetError);
  EXPECT_EQ(fs::file_size(partial_), 1000u);
  EXPECT_EQ(readFile(sidecar_), etag_);

  platform::log::ScopedCaptureSink sink;
  std::vector<std::int64_t> progress;
  attempt(2, 5000, std::nullopt,
          [&](std::int64_t written, std::int64_t) { progress.push_back(written); });
  EXPECT_EQ(readFile(partial_), content_);
  EXPECT_FALSE(fs::exists(sidecar_));
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(progress.front(), 1000);
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.value("Range"), "bytes=1000-");
  EXPECT_EQ(requests[1].headers.value("If-Range"), etag_);
  EXPECT_EQ(testing::messagesOf(sink, "DownloadUtils"),
            std::vector<std::string>{"Resuming weights/f.bin from byte 1000 (attempt 2)"});
}

TEST_F(ResumableDownloadTest, AChangedFileOnTheServerIsFetchedWholeAgain) {
  hub_.addFile(kRepo, "main", kFile, content_);
  writeFile(partial_, content_.substr(0, 1000));
  writeFile(sidecar_, "\"an-old-tag\"");
  const std::string changed = patterned(4000) + "changed";
  hub_.changeFile(kRepo, "main", kFile, changed);
  attempt(2, static_cast<std::int64_t>(changed.size()));
  EXPECT_EQ(readFile(partial_), changed);
  EXPECT_EQ(fileRequests().at(0).headers.value("If-Range"), "\"an-old-tag\"");
}

// A partial answer is appended as it comes: one that does not say it holds exactly the rest
// from the partial file's end would pass other bytes off as the file's. The file starts over,
// within the same attempt.
TEST_F(ResumableDownloadTest, APartialAnswerThatDoesNotContinueTheFileStartsItOver) {
  hub_.addFile(kRepo, "main", kFile, content_);
  const struct {
    const char* name;
    const char* contentRange;  // nullptr: none
    std::string body;
    std::string reason;
  } cases[] = {
      {"the wrong start", "bytes 0-999/5000", content_.substr(0, 1000),
       "a partial answer to the request from byte 1000 holds bytes \"bytes 0-999/5000\""},
      {"no range", nullptr, content_.substr(1000),
       "a partial answer to the request from byte 1000 gave no range"},
      {"an unreadable range", "bytes 1000-4999", content_.substr(1000),
       "a partial answer to the request from byte 1000 gave an unreadable range \"bytes "
       "1000-4999\""},
      {"a length that disagrees", "bytes 1000-4999/5000", content_.substr(1000, 100),
       "a partial answer to the request from byte 1000 is 100 bytes long, not the bytes \"bytes "
       "1000-4999/5000\""},
      {"more than the listed size", "bytes 1000-5999/6000", patterned(6000).substr(1000),
       "body of 6000 bytes or more exceeds the expected 5000"},
  };
  for (const auto& c : cases) {
    writeFile(partial_, content_.substr(0, 1000));
    writeFile(sidecar_, etag_);
    TestHttpResponse wrong = TestHub::status(206, c.body);
    wrong.headers.set("ETag", etag_);
    if (c.contentRange != nullptr) wrong.headers.set("Content-Range", c.contentRange);
    hub_.enqueue(TestHub::resolveTarget(kRepo, "main", kFile), wrong);
    hub_.clearRequests();
    platform::log::ScopedCaptureSink sink;

    EXPECT_EQ(attempt(2, 5000), partial_) << c.name;

    EXPECT_EQ(readFile(partial_), content_) << c.name;
    EXPECT_FALSE(fs::exists(sidecar_)) << c.name;
    const auto requests = fileRequests();
    ASSERT_EQ(requests.size(), 2u) << c.name;
    EXPECT_EQ(requests[0].headers.value("Range"), "bytes=1000-") << c.name;
    EXPECT_FALSE(requests[1].headers.contains("Range")) << c.name;
    EXPECT_EQ(testing::messagesOf(sink, "DownloadUtils").back(),
              std::string("Starting ") + kFile + " over from byte 0: " + c.reason)
        << c.name;
  }
}

TEST_F(ResumableDownloadTest, UnusableLeftoversAreDiscardedBeforeAFreshStart) {
  const struct {
    const char* name;
    std::optional<std::string> partial;
    std::optional<std::string> sidecar;
  } cases[] = {
      {"blank sidecar", "x", " \n\t"},
      {"no sidecar", "x", std::nullopt},
      {"sidecar not UTF-8", "x", "\xff\xfe"},
  };
  hub_.addFile(kRepo, "main", kFile, content_);
  for (const auto& c : cases) {
    hub_.clearRequests();
    if (c.partial) writeFile(partial_, *c.partial);
    if (c.sidecar) writeFile(sidecar_, *c.sidecar);
    attempt(1, 5000);
    EXPECT_EQ(readFile(partial_), content_) << c.name;
    EXPECT_FALSE(fileRequests().at(0).headers.contains("Range")) << c.name;
  }
}

TEST_F(ResumableDownloadTest, ASidecarWithoutPartialIsReplacedByTheNewValidator) {
  TestHub::FileOptions dated;
  dated.sendETag = false;
  hub_.addFile(kRepo, "main", kFile, content_, dated);
  writeFile(sidecar_, "\"stale\"");
  cutAfter(10);
  EXPECT_THROW(attempt(1, 5000), platform::net::NetError);
  EXPECT_FALSE(fileRequests().at(0).headers.contains("Range"));
  EXPECT_EQ(readFile(sidecar_), "Wed, 21 Oct 2015 07:28:00 GMT");
}

TEST_F(ResumableDownloadTest, AWeakTagGivesWayToTheDateOrToNoValidatorAtAll) {
  const struct {
    bool sendLastModified;
    std::optional<std::string> sidecar;
  } cases[] = {{true, "Wed, 21 Oct 2015 07:28:00 GMT"}, {false, std::nullopt}};
  for (const auto& c : cases) {
    TestHub::FileOptions weak;
    weak.etag = "W/\"weak\"";
    weak.sendLastModified = c.sendLastModified;
    hub_.addFile(kRepo, "main", kFile, content_, weak);
    writeFile(sidecar_, "\"stale\"");
    cutAfter(10);
    EXPECT_THROW(attempt(1, 5000), platform::net::NetError);
    EXPECT_EQ(fs::exists(sidecar_) ? std::optional(readFile(sidecar_)) : std::nullopt, c.sidecar);
    DownloadUtils::discardPartial(partial_);
  }
}

TEST_F(ResumableDownloadTest, ACompletePartialIsCheckedAndReturnedWithoutARequest) {
  hub_.addFile(kRepo, "main", kFile, content_);
  writeFile(partial_, content_);
  writeFile(sidecar_, etag_);
  EXPECT_EQ(attempt(3, 5000, RemoteFile::ContentID::lfsSHA256(sha256(content_))), partial_);
  EXPECT_TRUE(fileRequests().empty());
  EXPECT_FALSE(fs::exists(sidecar_));
}

TEST_F(ResumableDownloadTest, AnOversizedPartialIsDiscardedAndFetchedAfresh) {
  hub_.addFile(kRepo, "main", kFile, content_);
  writeFile(partial_, content_ + "trailing");
  writeFile(sidecar_, etag_);
  attempt(1, 5000);
  EXPECT_EQ(readFile(partial_), content_);
  EXPECT_FALSE(fileRequests().at(0).headers.contains("Range"));
}

TEST_F(ResumableDownloadTest, WithoutAListedSizeAFinishedPartialMeets416AndStartsOver) {
  hub_.addFile(kRepo, "main", kFile, content_);
  writeFile(partial_, content_);
  writeFile(sidecar_, etag_);
  const auto error = failure<DownloadError>([&] { attempt(1, -1); });
  EXPECT_EQ(error.reason(), "server rejected resume range (416)");
  EXPECT_TRUE(RetryPolicy::isRetryable(std::make_exception_ptr(error)));
  EXPECT_FALSE(fs::exists(partial_));
  EXPECT_FALSE(fs::exists(sidecar_));
  attempt(2, -1);
  EXPECT_EQ(readFile(partial_), content_);
}

TEST_F(ResumableDownloadTest, FailedAnswersKeepOrDiscardThePartialAsTheyShould) {
  const std::string target = TestHub::resolveTarget(kRepo, "main", kFile);
  TestHttpResponse htmlTyped = TestHub::status(200, "not really html");
  htmlTyped.headers.set("Content-Type", "Text/HTML; Charset=UTF-8");
  TestHttpResponse htmlBody = TestHub::status(200, "\n  <!DOCTYPE html><html></html>");
  const struct {
    const char* name;
    TestHttpResponse answer;
    DownloadErrorKind kind;
    const char* reason;
    bool partialKept;
  } cases[] = {
      {"404", TestHub::status(404, "gone"), DownloadErrorKind::downloadFailed, "", true},
      {"500", TestHub::status(500, "oops"), DownloadErrorKind::downloadFailed, "", true},
      {"html type", htmlTyped, DownloadErrorKind::invalidArtifact,
       "server returned Content-Type: text/html; charset=utf-8", false},
      {"html body", htmlBody, DownloadErrorKind::invalidArtifact,
       "response body begins with HTML markup", false},
      {"empty", TestHub::status(200, ""), DownloadErrorKind::invalidArtifact, "empty file", false},
      {"short", TestHub::status(200, "abc"), DownloadErrorKind::invalidArtifact,
       "size mismatch (expected 5000 bytes, got 3)", false},
  };
  for (const auto& c : cases) {
    writeFile(partial_, "0123456789");
    writeFile(sidecar_, etag_);
    hub_.enqueue(target, c.answer);
    const auto error = failure<DownloadError>([&] { attempt(1, 5000); });
    EXPECT_EQ(error.kind(), c.kind) << c.name;
    EXPECT_EQ(error.reason(), c.reason) << c.name;
    EXPECT_EQ(fs::exists(partial_), c.partialKept) << c.name;
    EXPECT_EQ(fs::exists(sidecar_), c.partialKept) << c.name;
  }
  hub_.enqueue(target, TestHub::status(404, "gone"));
  const auto notFound = failure<DownloadError>([&] { attempt(1, 5000); });
  EXPECT_FALSE(RetryPolicy::isRetryable(std::make_exception_ptr(notFound)));
  try {
    std::rethrow_exception(notFound.underlying());
  } catch (const platform::net::HttpStatusError& status) {
    EXPECT_EQ(status.code(), 404);
  }
}

TEST_F(ResumableDownloadTest, RateLimitsCarryTheServersDelay) {
  const std::string target = TestHub::resolveTarget(kRepo, "main", kFile);
  writeFile(partial_, "0123456789");
  writeFile(sidecar_, etag_);
  hub_.enqueue(target, TestHub::rateLimited(503, "7"));
  const auto hint = failure<RetryPolicy::RetryAfterHint>([&] { attempt(1, 5000); });
  EXPECT_EQ(hint.retryAfter(), 7);
  try {
    std::rethrow_exception(hint.underlying());
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.statusCode(), 503);
    EXPECT_EQ(error.message(), "Rate limited while downloading weights/f.bin (HTTP 503)");
  }
  EXPECT_EQ(readFile(partial_), "0123456789");

  hub_.enqueue(target, TestHub::rateLimited(429, ""));
  EXPECT_EQ(failure<DownloadError>([&] { attempt(1, 5000); }).kind(),
            DownloadErrorKind::rateLimited);
}

TEST_F(ResumableDownloadTest, TheListedDigestDecidesWhetherTheFileIsKept) {
  using ID = RemoteFile::ContentID;
  std::string blobId;
  {
    writeFile(folder_ / "probe", content_);
    blobId = platform::net::gitBlobIdHex(folder_ / "probe");
  }
  const struct {
    const char* name;
    ID id;
    bool kept;
  } cases[] = {
      {"right sha256", ID::lfsSHA256(sha256(content_)), true},
      {"upper-case sha256", ID::lfsSHA256([&] {
         std::string upper = sha256(content_);
         for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }()),
       true},
      {"right blob id", ID::gitBlobSHA1(blobId), true},
      {"wrong sha256", ID::lfsSHA256(sha256("something else")), false},
      {"wrong blob id", ID::gitBlobSHA1(std::string(40, '0')), false},
      {"blob id given as sha256", ID::lfsSHA256(blobId), false},
      {"malformed", ID::lfsSHA256("xyz"), false},
  };
  hub_.addFile(kRepo, "main", kFile, content_);
  for (const auto& c : cases) {
    if (c.kept) {
      EXPECT_EQ(attempt(1, 5000, c.id), partial_) << c.name;
      EXPECT_EQ(readFile(partial_), content_) << c.name;
    } else {
      const auto error = failure<DownloadError>([&] { attempt(1, 5000, c.id); });
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidArtifact) << c.name;
      EXPECT_FALSE(fs::exists(partial_)) << c.name;
    }
    DownloadUtils::discardPartial(partial_);
  }
}

TEST_F(ResumableDownloadTest, AWrongDigestOnTheHubNeverReachesTheCaller) {
  TestHub::FileOptions wrong;
  wrong.listedId = sha256("not the content");
  hub_.addFile(kRepo, "main", kFile, content_, wrong);
  const auto listedId = RemoteFile::ContentID::lfsSHA256(*wrong.listedId);
  const auto error = failure<DownloadError>([&] { attempt(1, 5000, listedId); });
  EXPECT_EQ(error.reason(), "content digest mismatch (expected sha256 " + *wrong.listedId +
                                ", got " + sha256(content_) + ")");
  EXPECT_FALSE(fs::exists(partial_));
}

TEST_F(ResumableDownloadTest, OfflineModeTouchesNothing) {
  writeFile(partial_, "0123");
  writeFile(sidecar_, "   ");
  DownloadUtils::setOfflineMode(true);
  const auto error = failure<DownloadError>([&] { attempt(1, 5000); });
  DownloadUtils::setOfflineMode(false);
  EXPECT_EQ(error.operation(), "download(weights/f.bin)");
  EXPECT_EQ(readFile(partial_), "0123");
  EXPECT_EQ(readFile(sidecar_), "   ");
  EXPECT_TRUE(hub_.requests().empty());
}

TEST(ResumeValidatorTest, PrefersAStrongTagThenTheDate) {
  const struct {
    std::optional<std::string> etag;
    std::optional<std::string> lastModified;
    std::optional<std::string> validator;
  } cases[] = {
      {"\"strong\"", "date", "\"strong\""},
      {"W/\"weak\"", "date", "date"},
      {"W/\"weak\"", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    platform::net::HttpResponse response;
    response.statusCode = 200;
    if (c.etag) response.headers.set("etag", *c.etag);
    if (c.lastModified) response.headers.set("last-modified", *c.lastModified);
    EXPECT_EQ(DownloadUtils::resumeValidator(response), c.validator);
  }
}

TEST(FileSizeTest, MissingOrUnreadableIsZero) {
  platform::testing::TemporaryFolder folder;
  writeFile(folder / "f", "12345");
  EXPECT_EQ(DownloadUtils::fileSize(folder / "f"), 5);
  EXPECT_EQ(DownloadUtils::fileSize(folder / "absent"), 0);
  EXPECT_EQ(DownloadUtils::fileSize(folder.path()), 0);
}

}  // namespace
}  // namespace corvane
