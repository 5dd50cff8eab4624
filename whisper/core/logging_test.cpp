#include "whisper/core/logging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "whisper/core/whisper_error.h"

namespace logging_test {
namespace {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using Level = Logging::LogLevel;

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logging::shared().setLoggingCallback(
        [this](const std::string& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    Logging::shared().setLoggingCallback(nullptr);
    Logging::shared().setLogLevel(Level::none);
  }
  std::vector<std::string> lines_;
};

TEST_F(LoggingTest, WritesALineAtOrAboveTheLevel) {
  struct Case {
    Level level;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {Level::debug, {"d", "i", "e"}},
      {Level::info, {"i", "e"}},
      {Level::error, {"e"}},
      {Level::none, {}},
  };
  for (const Case& c : cases) {
    lines_.clear();
    Logging::shared().setLogLevel(c.level);
    Logging::debug("d");
    Logging::info("i");
    Logging::error("e");
    EXPECT_EQ(lines_, c.written);
  }
}

TEST_F(LoggingTest, JoinsItemsWithSpacesWhateverTheLocale) {
  Logging::shared().setLogLevel(Level::debug);
  Logging::info(1, "a", 2.5);
  Logging::info();
  EXPECT_EQ(lines_, (std::vector<std::string>{"1 a 2.5", ""}));
}

TEST_F(LoggingTest, ALineFormatSetsTheSeparatorAndTheTerminatorStaysOutOfTheMessage) {
  Logging::shared().setLogLevel(Level::info);
  Logging::info(Logging::LineFormat{.separator = ","}, 1, "a", 2.5);
  Logging::error(Logging::LineFormat{.separator = "", .terminator = "!"}, "x", "y");
  Logging::debug(Logging::LineFormat{.separator = ","}, "filtered");
  Logging::error(Logging::LineFormat{});
  // The instance's own log writes whatever the level.
  Logging::shared().setLogLevel(Level::none);
  Logging::shared().log(Level::debug, Logging::LineFormat{.separator = " | "}, "kept", 3);
  EXPECT_EQ(lines_, (std::vector<std::string>{"1,a,2.5", "xy", "", "kept | 3"}));
}

TEST_F(LoggingTest, MemoryUseIsTheResidentSizeInWholeMebibytes) {
  const struct {
    const char* status;
    std::uint64_t mebibytes;
  } cases[] = {
      {"Name:\tsayl\nVmPeak:\t  900000 kB\nVmRSS:\t   52224 kB\nRssAnon:\t 1 kB\n", 51},
      {"VmRSS:\t    2047 kB\n", 1},  // the remainder is dropped
      {"VmRSS:\t    1023 kB", 0},
      {"Name:\tsayl\n", 0},          // no resident size: the query failed
      {"VmRSS:\t  lots kB\n", 0},    // not a number
      {"VmRSS:\t 2048 pages\n", 0},  // not in kB
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Logging::residentMebibytes(c.status), c.mebibytes) << c.status;
  }
  EXPECT_GT(Logging::currentMemoryUsage(), 0u);

  for (const Level level : {Level::info, Level::debug}) {
    Logging::shared().setLogLevel(level);
    Logging::logMemoryUsage("After loadAudio function");
  }
  ASSERT_EQ(lines_.size(), 1u);  // a debug line only
  const std::string prefix = "After loadAudio function - Memory usage: ";
  ASSERT_EQ(lines_[0].substr(0, prefix.size()), prefix);
  ASSERT_EQ(lines_[0].substr(lines_[0].size() - 3), " MB");
  const std::string figure = lines_[0].substr(prefix.size(), lines_[0].size() - prefix.size() - 3);
  EXPECT_GT(std::stoull(figure), 0u) << lines_[0];
}

TEST_F(LoggingTest, AnErrorsDescriptionIsItsMessageAndAnErrorLine) {
  Logging::shared().setLogLevel(Level::error);
  const WhisperError error(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  EXPECT_EQ(error.errorDescription(), "Tokenizer is unavailable");
  EXPECT_EQ(lines_, std::vector<std::string>{"Tokenizer is unavailable"});
  Logging::shared().setLogLevel(Level::none);
  EXPECT_EQ(error.errorDescription(), "Tokenizer is unavailable");
  EXPECT_EQ(lines_.size(), 1u);

  EXPECT_EQ(error,
            WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable"));
  EXPECT_FALSE(error ==
               WhisperError(WhisperErrorKind::modelsUnavailable, "Tokenizer is unavailable"));
  EXPECT_FALSE(error ==
               WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable "));
}

TEST(LoggingFormat, FormatsATimingLine) {
  EXPECT_EQ(Logging::formatTiming(1.5, 3, 3000),
            " 1500.00 ms /      3 runs (  500.00 ms/run) 50.00%");
  EXPECT_EQ(Logging::formatTiming(0.001, 0, 0),
            "    1.00 ms /      0 runs (    0.00 ms/run)   inf%");
  EXPECT_EQ(Logging::formatTiming(0, 0, 0), "    0.00 ms /      0 runs (    0.00 ms/run)   nan%");
}

}  // namespace
}  // namespace logging_test
