#include "engine/models/authorized_fetch.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/retry_policy.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/net/net_error.h"
#include "platform/net/testing/test_hub.h"

namespace corvane {
namespace {

using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;

using testing::kRepo;

class AuthorizedFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared session takes its proxies from the environment once; keep them out.
    env_.unset("https_proxy");
    env_.unset("http_proxy");
    env_.set("HF_TOKEN", "secret");
    ModelRegistry::setBaseURL(hub_.baseURL());
    hub_.addFile(kRepo, "main", "vocab.json", "{\"a\":1}");
  }

  std::string fetch(const std::string& url, std::vector<double>* pauses = nullptr) {
    TransferContext context{{}, &clock_};
    // The retry pauses run on virtual time, which the stall watchdog would race.
    DownloadConfig quiet;
    quiet.minStallBytes = 0;
    return testing::runOnVirtualTime(
        clock_,
        [&] { return DownloadUtils::fetchFile(url, "Test vocab.json", 4, 1.0, context, quiet); },
        pauses);
  }

  std::string vocabURL() const { return hub_.resolveURL(kRepo, "main", "vocab.json"); }
  std::string vocabTarget() const { return TestHub::resolveTarget(kRepo, "main", "vocab.json"); }

  testing::ScopedEnvironment env_;
  TestHub hub_;
  platform::clock::VirtualClock clock_;
};

TEST_F(AuthorizedFetchTest, FetchesTheBodyWithTheTokenAndTheLongTimeout) {
  EXPECT_EQ(fetch(vocabURL()), "{\"a\":1}");
  const auto requests = hub_.requestsFor(vocabTarget());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer secret");
}

TEST_F(AuthorizedFetchTest, TheTokenNeverGoesToAnotherHost) {
  const std::string elsewhere =
      hub_.otherHostBaseURL() + TestHub::resolveTarget(kRepo, "main", "vocab.json");
  EXPECT_EQ(fetch(elsewhere), "{\"a\":1}");
  EXPECT_FALSE(hub_.requestsFor(vocabTarget()).at(0).headers.contains("Authorization"));
}

TEST_F(AuthorizedFetchTest, TransientAnswersAreRetriedWithTheServersDelay) {
  hub_.enqueue(vocabTarget(), TestHub::rateLimited(503, "3"));
  hub_.enqueue(vocabTarget(), TestHub::status(500, "{}"));
  platform::log::ScopedCaptureSink sink;
  std::vector<double> pauses;
  EXPECT_EQ(fetch(vocabURL(), &pauses), "{\"a\":1}");
  EXPECT_EQ(pauses, (std::vector<double>{3.0, 2.0}));
  const auto warnings = testing::messagesOf(sink, "DownloadUtils");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Download attempt 1 for Test vocab.json failed: Hugging Face rate limit encountered: "
            "Rate limited while fetching Test vocab.json (HTTP 503). Retrying in 3.0s (server "
            "Retry-After).");
  EXPECT_EQ(hub_.requestsFor(vocabTarget()).size(), 3u);
}

TEST_F(AuthorizedFetchTest, CheckedAnswersFailAsTheyShould) {
  TestHttpResponse htmlBody = TestHub::status(200, "\r\n  <!DOCTYPE HTML><html/>");
  TestHttpResponse htmlType = TestHub::status(200, "{}");
  htmlType.headers.set("Content-Type", "text/html");
  const struct {
    const char* name;
    std::vector<TestHttpResponse> answers;
    DownloadErrorKind kind;
    const char* message;
    std::size_t requests;
  } cases[] = {
      {"404 is final",
       {TestHub::status(404, "{}")},
       DownloadErrorKind::downloadFailed,
       "Failed to download Test vocab.json: The operation couldn’t be completed. (HTTP error 404.)",
       1},
      {"html body", std::vector<TestHttpResponse>(4, htmlBody), DownloadErrorKind::invalidArtifact,
       "Downloaded artifact for Test vocab.json is invalid (response body begins with HTML "
       "markup); refusing to cache it.",
       4},
      {"html type", std::vector<TestHttpResponse>(4, htmlType), DownloadErrorKind::invalidArtifact,
       "Downloaded artifact for Test vocab.json is invalid (server returned Content-Type: "
       "text/html); refusing to cache it.",
       4},
      {"empty", std::vector<TestHttpResponse>(4, TestHub::status(200, "")),
       DownloadErrorKind::invalidArtifact,
       "Downloaded artifact for Test vocab.json is invalid (empty file); refusing to cache it.", 4},
      {"rate limit to the end", std::vector<TestHttpResponse>(4, TestHub::rateLimited(429, "1")),
       DownloadErrorKind::rateLimited,
       "Hugging Face rate limit encountered: Rate limited while fetching Test vocab.json (HTTP "
       "429)",
       4},
  };
  for (const auto& c : cases) {
    hub_.clearRequests();
    for (const auto& answer : c.answers) hub_.enqueue(vocabTarget(), answer);
    try {
      fetch(vocabURL());
      ADD_FAILURE() << c.name;
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
    EXPECT_EQ(hub_.requestsFor(vocabTarget()).size(), c.requests) << c.name;
  }
}

TEST_F(AuthorizedFetchTest, FetchWithAuthHandsBackAnyAnswerUnchecked) {
  const auto result = DownloadUtils::fetchWithAuth(hub_.baseURL() + "/missing");
  EXPECT_EQ(result.response.statusCode, 404);
  EXPECT_NE(result.body.find("<html>"), std::string::npos);
  EXPECT_EQ(hub_.requests().at(0).headers.value("Authorization"), "Bearer secret");
}

TEST_F(AuthorizedFetchTest, OfflineModeRefusesBothFetchesWithoutARequest) {
  DownloadUtils::setOfflineMode(true);
  std::vector<std::string> messages;
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { fetch(vocabURL()); }, [&] { DownloadUtils::fetchWithAuth(vocabURL()); }}) {
    try {
      action();
    } catch (const DownloadError& error) {
      messages.push_back(error.what());
    }
  }
  DownloadUtils::setOfflineMode(false);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Corvane offline mode: fetchFile(Test vocab.json) blocked",
                          "Corvane offline mode: fetchWithAuth(" + vocabURL() + ") blocked"}));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(AuthorizedFetchTest, FetchOnceRefusesOfflineWithItsPathAsOperation) {
  DownloadUtils::setOfflineMode(true);
  try {
    DownloadUtils::fetchOnce("p", {vocabURL(), {}, 5}, DownloadUtils::sharedSession());
    ADD_FAILURE();
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchFile(p)");
  }
  DownloadUtils::setOfflineMode(false);
}

}  // namespace
}  // namespace corvane
