#include "whisper/core/signposts.h"

#include <gtest/gtest.h>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"

namespace signposts_test {
namespace {

using ferrowind::ScopedSignpostInterval;
using ferrowind::Signposter;

class SignpostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::log::logSettings();
    platform::log::LogSettings debugOn = saved_;
    debugOn.minimumLevel = platform::log::Level::debug;
    platform::log::setLogSettings(debugOn);
  }
  void TearDown() override { platform::log::setLogSettings(saved_); }

  platform::log::LogSettings saved_;
};

TEST_F(SignpostsTest, EachComponentHasItsOwnCategoryUnderOneSubsystem) {
  const Signposter* signposters[] = {&ferrowind::audioEncodingSignposter(),
                                     &ferrowind::featureExtractorSignposter(),
                                     &ferrowind::transcribeTaskSignposter()};
  const char* categories[] = {"AudioEncoding", "FeatureExtractor", "TranscribeTask"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(signposters[i]->logger().category(), categories[i]);
    EXPECT_EQ(signposters[i]->logger().subsystem(), signposters[0]->logger().subsystem());
  }
  EXPECT_EQ(&ferrowind::transcribeTaskSignposter(), signposters[2]);
}

TEST_F(SignpostsTest, AnIntervalEndedTwiceIsReportedOnce) {
  platform::log::ScopedCaptureSink capture;
  const Signposter& signposter = ferrowind::transcribeTaskSignposter();
  auto state = signposter.beginInterval("Decode");
  signposter.endInterval("Decode", state);
  signposter.endInterval("Decode", state);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message.rfind("begin Decode id=", 0), 0u);
  EXPECT_EQ(records[1].message.find("[Error]"), std::string::npos);
  EXPECT_NE(records[2].message.find("[Error] Interval already ended"), std::string::npos);
}

TEST_F(SignpostsTest, AScopedIntervalEndsOnAnException) {
  platform::log::ScopedCaptureSink capture;
  try {
    ScopedSignpostInterval interval(ferrowind::transcribeTaskSignposter(), "TranscribeAudio");
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].message.rfind("end TranscribeAudio id=", 0), 0u);
}

}  // namespace
}  // namespace signposts_test
