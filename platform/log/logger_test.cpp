#include "platform/log/logger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/log/app_subsystem.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"

namespace platform::log {
namespace {

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() : saved_(logSettings()) { setLogSettings(LogSettings{Level::info, false, false}); }
  ~LoggerTest() override { setLogSettings(saved_); }

  Logger logger_{std::string(kAppSubsystem), "Dictation"};

 private:
  LogSettings saved_;
};

TEST_F(LoggerTest, CaptureSeesSubsystemCategoryLevelAndMessage) {
  const ScopedCaptureSink capture;
  logger_.error("Failed to start recording: %{public}s", "device gone");

  const std::vector<LogRecord> expected{
      {Level::error, "app.sayl.Sayl", "Dictation", "Failed to start recording: device gone"}};
  EXPECT_EQ(capture.records(), expected);
}

TEST_F(LoggerTest, CaptureFindsAMessageWholeOrByItsBeginning) {
  const ScopedCaptureSink capture;
  logger_.notice("Recording started");
  logger_.notice("Recording stopped after %d s", 3);
  logger_.notice("Recording started");

  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Recording started", "Recording stopped after 3 s",
                                      "Recording started"}));
  EXPECT_TRUE(capture.logged("Recording stopped after 3 s"));
  EXPECT_FALSE(capture.logged("Recording stopped"));
  EXPECT_TRUE(capture.loggedStartingWith("Recording stopped"));
  EXPECT_FALSE(capture.loggedStartingWith("stopped"));
  EXPECT_EQ(capture.timesLogged("Recording started"), 2u);
  EXPECT_EQ(capture.timesLogged("Recording"), 0u);
}

TEST_F(LoggerTest, DropsMessagesBelowTheMinimumLevel) {
  const std::vector<Level> all{Level::debug, Level::info, Level::notice, Level::error,
                               Level::fault};
  for (const Level minimum : all) {
    SCOPED_TRACE(std::string(levelName(minimum)));
    setLogSettings(LogSettings{minimum, false, false});
    const ScopedCaptureSink capture;
    logger_.debug("d");
    logger_.info("i");
    logger_.notice("n");
    logger_.error("e");
    logger_.fault("f");

    std::vector<Level> written;
    for (const LogRecord& record : capture.records()) written.push_back(record.level);
    std::vector<Level> expected;
    for (const Level level : all) {
      if (level >= minimum) expected.push_back(level);
    }
    EXPECT_EQ(written, expected);
  }
}

TEST_F(LoggerTest, PrivateValuesShowOnlyWhenPrivateLoggingIsOn) {
  const ScopedCaptureSink capture;
  logger_.notice("Transcript \"%{private}s\" from %s", "hello", "mic");
  setLogSettings(LogSettings{Level::info, false, true});
  logger_.notice("Transcript \"%{private}s\" from %s", "hello", std::string("mic"));

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Transcript \"<private>\" from <private>");
  EXPECT_EQ(records[1].message, "Transcript \"hello\" from mic");
}

TEST_F(LoggerTest, MissingArgumentsReadAsPlaceholders) {
  const ScopedCaptureSink capture;
  logger_.log(Level::notice, "Live feed failed at %.*fs: %{public}s");

  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "Live feed failed at <?>s: <?>");
}

TEST_F(LoggerTest, EndingCaptureRestoresTheOneItReplaced) {
  const ScopedCaptureSink outer;
  {
    const ScopedCaptureSink inner;
    logger_.info("inner");
    ASSERT_EQ(inner.records().size(), 1u);
  }
  logger_.info("outer");

  ASSERT_EQ(outer.records().size(), 1u);
  EXPECT_EQ(outer.records()[0].message, "outer");
}

TEST_F(LoggerTest, LoggersOnManyThreadsAllReachTheCapture) {
  constexpr int kThreads = 4;
  constexpr int kMessages = 200;
  const ScopedCaptureSink capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const Logger logger(std::string(kAppSubsystem), "Worker" + std::to_string(t));
      for (int i = 0; i < kMessages; ++i) {
        logger.info("message %d of %{public}s", i, logger.category());
      }
    });
  }
  // Settings change while the threads log; the mirror and privacy flags do not affect what a
  // capture receives, so every message still arrives.
  for (int i = 0; i < kMessages; ++i) {
    setLogSettings(LogSettings{Level::info, i % 2 == 0, i % 3 == 0});
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(capture.records().size(), static_cast<std::size_t>(kThreads * kMessages));
}

TEST_F(LoggerTest, MirrorsToStderrOnlyWhenAsked) {
  ::testing::internal::CaptureStderr();
  logger_.notice("quiet %d", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  setLogSettings(LogSettings{Level::info, true, false});
  ::testing::internal::CaptureStderr();
  logger_.notice("Capture engine %{public}s", "armed");
  const std::string mirrored = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(mirrored.find(" [app.sayl.Sayl:Dictation] notice: Capture engine armed\n"),
            std::string::npos)
      << mirrored;
}

}  // namespace
}  // namespace platform::log
