#include "engine/models/with_retry.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/hub_log.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/net/net_error.h"

namespace corvane {
namespace {

using platform::clock::VirtualClock;

std::exception_ptr hint(double seconds, DownloadError underlying) {
  return std::make_exception_ptr(
      RetryPolicy::RetryAfterHint(std::make_exception_ptr(std::move(underlying)), seconds));
}

std::exception_ptr rateLimit() {
  return std::make_exception_ptr(DownloadError::rateLimited(429, "Rate limited"));
}

// Runs withRetry over a script of failures (nullptr: succeed) and reports what happened.
struct Outcome {
  int attempts = 0;
  std::vector<double> pauses;
  std::vector<std::string> warnings;
  std::exception_ptr thrown;
};

Outcome runScript(std::vector<std::exception_ptr> script, int maxAttempts = 4) {
  platform::log::ScopedCaptureSink sink;
  VirtualClock clock;
  Outcome outcome;
  TransferContext context;
  context.clock = &clock;
  try {
    testing::runOnVirtualTime(
        clock,
        [&] {
          return DownloadUtils::withRetry(
              "model.bin", maxAttempts, 1.0, DownloadUtils::logger(),
              [&](int attempt) {
                outcome.attempts = attempt;
                if (script.at(attempt - 1)) std::rethrow_exception(script.at(attempt - 1));
                return attempt;
              },
              context);
        },
        &outcome.pauses);
  } catch (...) {
    outcome.thrown = std::current_exception();
  }
  outcome.warnings = testing::messagesOf(sink, "DownloadUtils");
  return outcome;
}

DownloadErrorKind kindOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DownloadError& e) {
    return e.kind();
  } catch (...) {
    ADD_FAILURE() << "not a DownloadError";
    return DownloadErrorKind::invalidResponse;
  }
}

TEST(WithRetryTest, BacksOffOneTwoFourAndThrowsTheFourthFailure) {
  const auto outcome = runScript({rateLimit(), rateLimit(), rateLimit(), rateLimit()});
  EXPECT_EQ(outcome.attempts, 4);
  EXPECT_EQ(outcome.pauses, (std::vector<double>{1.0, 2.0, 4.0}));
  ASSERT_EQ(outcome.warnings.size(), 3u);
  EXPECT_EQ(outcome.warnings[0],
            "Download attempt 1 for model.bin failed: Hugging Face rate limit encountered: Rate "
            "limited. Retrying in 1.0s.");
  EXPECT_EQ(kindOf(outcome.thrown), DownloadErrorKind::rateLimited);
}

TEST(WithRetryTest, ReturnsTheFirstSuccess) {
  const auto outcome = runScript({rateLimit(), nullptr});
  EXPECT_EQ(outcome.attempts, 2);
  EXPECT_FALSE(outcome.thrown);
  EXPECT_EQ(outcome.pauses, std::vector<double>{1.0});
}

TEST(WithRetryTest, ThrowsAtOnceWithoutWarningWhenNothingIsLeftToTry) {
  const struct {
    const char* name;
    std::vector<std::exception_ptr> script;
    int maxAttempts;
    DownloadErrorKind kind;
  } cases[] = {
      {"one attempt", {rateLimit()}, 1, DownloadErrorKind::rateLimited},
      {"not transient",
       {std::make_exception_ptr(DownloadError::modelNotFound("x"))},
       4,
       DownloadErrorKind::modelNotFound},
      {"hint over a permanent error",
       {hint(5, DownloadError::modelNotFound("x"))},
       4,
       DownloadErrorKind::modelNotFound},
  };
  for (const auto& c : cases) {
    const auto outcome = runScript(c.script, c.maxAttempts);
    EXPECT_EQ(outcome.attempts, 1) << c.name;
    EXPECT_TRUE(outcome.pauses.empty()) << c.name;
    EXPECT_TRUE(outcome.warnings.empty()) << c.name;
    EXPECT_EQ(kindOf(outcome.thrown), c.kind) << c.name;
  }
}

TEST(WithRetryTest, WaitsForTheServerUpToThirtySecondsButNeverLessThanTheBackoff) {
  const auto limited = [] { return DownloadError::rateLimited(429, "Rate limited"); };
  const auto outcome = runScript(
      {hint(10, limited()), hint(10, limited()), hint(4, limited()), hint(45, limited())});
  EXPECT_EQ(outcome.pauses, (std::vector<double>{10.0, 10.0, 4.0}));
  ASSERT_EQ(outcome.warnings.size(), 3u);
  EXPECT_TRUE(outcome.warnings[0].ends_with("Retrying in 10.0s (server Retry-After)."));
  EXPECT_TRUE(outcome.warnings[1].ends_with("Retrying in 10.0s (server Retry-After)."));
  EXPECT_TRUE(outcome.warnings[2].ends_with("Retrying in 4.0s."));
  // The last failure is thrown as its underlying error, not as the hint.
  EXPECT_EQ(kindOf(outcome.thrown), DownloadErrorKind::rateLimited);

  const auto capped = runScript({hint(45, limited()), nullptr});
  EXPECT_EQ(capped.pauses, std::vector<double>{30.0});
}

TEST(WithRetryTest, AStopDuringAPauseEndsTheLoopWithoutAnotherAttempt) {
  VirtualClock clock;
  std::stop_source stop;
  TransferContext context{stop.get_token(), &clock};
  std::atomic<int> attempts{0};
  auto running = std::async(std::launch::async, [&] {
    return DownloadUtils::withRetry(
        "f", 4, 1.0, DownloadUtils::logger(),
        [&](int) -> int {
          ++attempts;
          throw DownloadError::stalled("f", 1);
        },
        context);
  });
  while (!clock.nextAlarmDeadline()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop.request_stop();
  EXPECT_THROW(running.get(), platform::CancellationError);
  EXPECT_EQ(attempts, 1);
}

TEST(WithRetryTest, ACancelledOperationIsNotRetried) {
  const auto outcome = runScript({std::make_exception_ptr(
      platform::net::NetError(platform::net::NetErrorKind::cancelled, "c"))});
  EXPECT_EQ(outcome.attempts, 1);
  EXPECT_TRUE(outcome.pauses.empty());
}

}  // namespace
}  // namespace corvane
