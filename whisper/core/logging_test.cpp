#include "whisper/core/logging.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace logging_test
