#include "whisper/decoding/transcription_result.h"

#include <gtest/gtest.h>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "whisper/core/logging.h"

namespace transcription_result_test {
namespace {

using ferrowind::Logging;
using larkspur::TranscriptionResult;
using larkspur::TranscriptionSegment;
using larkspur::WordTiming;

TranscriptionSegment segmentWith(std::string text, float start, float end,
                                 std::optional<std::vector<WordTiming>> words) {
  TranscriptionSegment segment;
  segment.text = std::move(text);
  segment.start = start;
  segment.end = end;
  segment.words = std::move(words);
  return segment;
}

TEST(TranscriptionResult, GathersTheWordsOfItsSegments) {
  const WordTiming hello{" hello", {1}, 0, 0.5f, 0.9f};
  const WordTiming there{" there", {2}, 0.5f, 1, 0.8f};
  const TranscriptionResult result(
      " hello there",
      {segmentWith(" hello", 0, 0.5f, {{hello}}), segmentWith("", 0.5f, 0.5f, {}),
       segmentWith(" there", 0.5f, 1, {{there}})},
      "en", {});
  EXPECT_EQ(result.allWords(), (std::vector<WordTiming>{hello, there}));
  EXPECT_EQ(result.timings().inputAudioSeconds, 0.001);
  EXPECT_EQ(result.seekTime(), std::nullopt);
}

TEST(TranscriptionResult, LogsEachSegmentAsAPrivateDebugLine) {
  std::vector<std::string> lines;
  Logging::shared().setLoggingCallback([&](const std::string& line) { lines.push_back(line); });
  Logging::shared().setLogLevel(Logging::LogLevel::debug);
  const TranscriptionResult result(
      "", {segmentWith(" one", 0, 1.234f, {}), segmentWith(" two", 12.5f, 30, {})}, "en", {});
  result.logSegments();
  Logging::shared().setLoggingCallback(nullptr);
  Logging::shared().setLogLevel(Logging::LogLevel::none);
  EXPECT_EQ(lines, (std::vector<std::string>{"[Segment 0] [0.00 --> 1.23]  one",
                                             "[Segment 1] [12.50 --> 30.00]  two"}));

  // Without a callback the lines reach the system log, where what the user said is redacted.
  const platform::log::LogSettings saved = platform::log::logSettings();
  platform::log::LogSettings settings = saved;
  settings.minimumLevel = platform::log::Level::debug;
  settings.privateLogging = false;
  platform::log::setLogSettings(settings);
  Logging::shared().setLogLevel(Logging::LogLevel::debug);
  std::vector<platform::log::LogRecord> records;
  {
    platform::log::ScopedCaptureSink capture;
    result.logSegments();
    records = capture.records();
  }
  Logging::shared().setLogLevel(Logging::LogLevel::none);
  platform::log::setLogSettings(saved);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].category, "Ferrowind");
  EXPECT_EQ(records[0].message.find("one"), std::string::npos) << records[0].message;
}

}  // namespace
}  // namespace transcription_result_test
