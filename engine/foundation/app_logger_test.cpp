#include "engine/foundation/app_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using Level = AppLogger::Level;
using platform::log::LogRecord;

// Sends file descriptor 2 into a file while alive.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(folder_ / "stderr.txt") {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCapture() { restore(); }

  std::string text() {
    restore();
    std::ifstream in(file_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  platform::testing::TemporaryFolder folder_;
  std::filesystem::path file_;
  int saved_ = -1;
};

class AppLoggerTest : public ::testing::Test {
 protected:
  AppLoggerTest()
      : savedConfiguration_(AppLogger::configuration()),
        savedSettings_(platform::log::logSettings()) {
    AppLogger::modifyConfiguration([](AppLogger::Configuration& c) { c = {}; });
    platform::log::setLogSettings({platform::log::Level::debug, false, false});
  }
  ~AppLoggerTest() override {
    AppLogger::modifyConfiguration([&](AppLogger::Configuration& c) { c = savedConfiguration_; });
    platform::log::setLogSettings(savedSettings_);
  }

  static void logAll(const AppLogger& logger) {
    logger.debug("d");
    logger.info("i");
    logger.notice("n");
    logger.warning("w");
    logger.error("e");
    logger.fault("f");
  }

 private:
  AppLogger::Configuration savedConfiguration_;
  platform::log::LogSettings savedSettings_;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST_F(AppLoggerTest, InitialConfigurationFilesEveryLevelAndMirrorsWarningsAndWorse) {
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  logAll(AppLogger("AsrManager"));

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 6u);
  const std::vector<platform::log::Level> types{
      platform::log::Level::debug, platform::log::Level::info,  platform::log::Level::notice,
      platform::log::Level::error, platform::log::Level::error, platform::log::Level::fault};
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].level, types[i]) << i;
  EXPECT_EQ(records[3].category, "AsrManager");
  EXPECT_EQ(records[3].message, "w");

  const auto mirrored = lines(standardError.text());
  ASSERT_EQ(mirrored.size(), 3u);
  EXPECT_TRUE(mirrored[0].ends_with("] [WARN] [Corvane.AsrManager] w")) << mirrored[0];
  EXPECT_TRUE(mirrored[1].ends_with("] [ERROR] [Corvane.AsrManager] e")) << mirrored[1];
  EXPECT_TRUE(mirrored[2].ends_with("] [FAULT] [Corvane.AsrManager] f")) << mirrored[2];
}

TEST_F(AppLoggerTest, MinimumLevelDropsLowerMessagesEverywhere) {
  AppLogger::setMinimumLevel(Level::error);
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  const AppLogger logger("VadManager");
  logger.warning("dropped");
  logger.error("kept");

  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "kept");
  const auto mirrored = lines(standardError.text());
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_TRUE(mirrored[0].ends_with("kept"));
}

TEST_F(AppLoggerTest, WithoutMirroringNothingReachesStandardError) {
  AppLogger::setMirrorsToConsole(false);
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  logAll(AppLogger("AudioConverter"));

  EXPECT_EQ(capture.records().size(), 6u);
  EXPECT_EQ(standardError.text(), "");
}

TEST_F(AppLoggerTest, UnifiedLogTypeThatIsOffIsSkippedButTheMirrorStillWrites) {
  platform::log::setLogSettings({platform::log::Level::fault, false, false});
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  AppLogger("ASR").warning("Model not loaded");

  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(lines(standardError.text()).size(), 1u);
}

TEST_F(AppLoggerTest, PrivateTextIsRedactedInTheLogAndOnStandardError) {
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  AppLogger("ASR").warning("Low confidence for: ", AppLogger::Private{"my bank password"});

  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "Low confidence for: <private>");
  const std::string mirrored = standardError.text();
  EXPECT_NE(mirrored.find("Low confidence for: <private>"), std::string::npos) << mirrored;
  EXPECT_EQ(mirrored.find("password"), std::string::npos);
}

TEST_F(AppLoggerTest, PrivateTextShowsWhenPrivateLoggingIsOn) {
  platform::log::setLogSettings({platform::log::Level::debug, false, true});
  const platform::log::ScopedCaptureSink capture;
  StandardErrorCapture standardError;
  AppLogger("ASR").error("Heard: ", AppLogger::Private{"hello"});

  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "Heard: hello");
  EXPECT_NE(standardError.text().find("Heard: hello"), std::string::npos);
}

TEST_F(AppLoggerTest, StandardErrorLineLayout) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 16;
  local.tm_hour = 14;
  local.tm_min = 3;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  const auto at =
      std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);

  struct Case {
    Level level;
    std::string category;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases{
      {Level::warning, "AsrManager", "Model not loaded",
       "[14:03:07.042] [WARN] [Corvane.AsrManager] Model not loaded\n"},
      {Level::error, "", "boom", "[14:03:07.042] [ERROR] [Corvane.] boom\n"},
      {Level::notice, "X", "two\nlines", "[14:03:07.042] [NOTICE] [Corvane.X] two\nlines\n"},
      {Level::debug, "Y", "", "[14:03:07.042] [DEBUG] [Corvane.Y] \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppLogger::standardErrorLine(c.level, c.category, c.message, at), c.expected);
  }
}

TEST_F(AppLoggerTest, ExplicitSubsystemStillMirrorsUnderCorvane) {
  StandardErrorCapture standardError;
  const AppLogger logger("com.corvane.tts", "PocketTtsModelStore");
  logger.error("missing voice");
  EXPECT_EQ(logger.subsystem(), "com.corvane.tts");
  EXPECT_NE(standardError.text().find("[Corvane.PocketTtsModelStore] missing voice"),
            std::string::npos);
}

TEST_F(AppLoggerTest, DefaultSubsystemIsReadWhenTheLoggerIsMade) {
  const std::string saved = AppLogger::defaultSubsystem();
  const AppLogger before("Before");
  AppLogger::setDefaultSubsystem("org.example.changed");
  const AppLogger after("After");
  AppLogger::setDefaultSubsystem(saved);

  EXPECT_EQ(before.subsystem(), saved);
  EXPECT_EQ(after.subsystem(), "org.example.changed");
  EXPECT_EQ(before.osLogger().subsystem(), saved);
}

TEST(AppLoggerLevelTest, RawValuesAndOrder) {
  EXPECT_EQ(appLoggerLevelFromRawValue(3), Level::warning);
  EXPECT_EQ(appLoggerLevelFromRawValue(0), Level::debug);
  EXPECT_EQ(appLoggerLevelFromRawValue(6), std::nullopt);
  EXPECT_EQ(appLoggerLevelFromRawValue(-1), std::nullopt);
  EXPECT_LT(Level::warning, Level::error);
  EXPECT_GT(Level::warning, Level::notice);
}

}  // namespace
}  // namespace corvane
