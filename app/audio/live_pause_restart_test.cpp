#include "app/audio/live_pause_restart.h"

#include <gtest/gtest.h>

#include <cctype>

namespace sayl {
namespace {

using platform::audio::PcmBuffer;

std::shared_ptr<PcmBuffer> buffer(std::uint32_t frames, float firstValue = 0) {
  auto made = PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
  for (std::uint32_t i = 0; i < frames; ++i) made->channelData(0)[i] = firstValue + float(i);
  made->setFrameLength(frames);
  return made;
}

TEST(LivePauseRestartTest, RestartsAfterFourAndAHalfThenEveryTwoAndAHalfSeconds) {
  LivePauseRestart tracker;
  int fed = 0;
  auto feedUntilRestart = [&] {
    for (int i = 1; i <= 100; ++i) {
      ++fed;
      if (tracker.feed(*buffer(4096), false)) return i;
    }
    return -1;
  };
  EXPECT_EQ(feedUntilRestart(), 18);  // 73,728 frames
  EXPECT_EQ(feedUntilRestart(), 10);  // 40,960 frames
  EXPECT_EQ(tracker.restarts, 2);
  EXPECT_TRUE(tracker.restartedInPause);
}

TEST(LivePauseRestartTest, TextResetsTheCountToTheFirstThreshold) {
  LivePauseRestart tracker;
  for (int i = 0; i < 17; ++i) ASSERT_FALSE(tracker.feed(*buffer(4096), false));
  EXPECT_FALSE(tracker.feed(*buffer(4096), true));
  EXPECT_EQ(tracker.textlessFrames, 0);
  for (int i = 0; i < 17; ++i) EXPECT_FALSE(tracker.feed(*buffer(4096), false));
  EXPECT_TRUE(tracker.feed(*buffer(4096), false));
}

TEST(LivePauseRestartTest, RestartBufferHoldsTheLastSecondAndAHalf) {
  LivePauseRestart tracker;
  std::shared_ptr<PcmBuffer> restart;
  for (int i = 0; i < 18; ++i) restart = tracker.feed(*buffer(4096, float(i * 4096)), false);
  ASSERT_TRUE(restart);
  ASSERT_EQ(restart->frameLength(), 24000u);
  // The newest sample is the last one fed; the tail runs in order up to it.
  EXPECT_EQ(restart->samples(0).back(), float(18 * 4096 - 1));
  EXPECT_EQ(restart->samples(0).front(), float(18 * 4096 - 24000));
  EXPECT_EQ(restart->format()->sampleRate, 16000);
}

TEST(LivePauseRestartTest, TailIsShorterBeforeASecondAndAHalfWasFed) {
  LivePauseRestart tracker;
  tracker.feed(*buffer(8000), false);
  EXPECT_EQ(tracker.tail.size(), 8000u);
}

TEST(LivePauseRestartTest, EmptyBufferChangesNothingEvenWithText) {
  LivePauseRestart tracker;
  tracker.feed(*buffer(4096), false);
  auto empty = buffer(16);
  empty->setFrameLength(0);
  EXPECT_FALSE(tracker.feed(*empty, true));
  EXPECT_EQ(tracker.textlessFrames, 4096);
  EXPECT_EQ(tracker.tail.size(), 4096u);
}

TEST(LivePauseRestartTest, ContinuationWordsAreSingleLowerCaseWords) {
  EXPECT_EQ(continuationWords().size(), 21u);
  EXPECT_TRUE(continuationWords().contains("because"));
  for (const auto& word : continuationWords()) {
    for (const char c : word) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << word;
  }
}

}  // namespace
}  // namespace sayl
