#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/diarization/diarizer_timeline.h"

namespace corvane {
namespace diarizer_timeline_stream_test {

using Values = std::vector<float>;

// Frame-major activity of `speakers` slots, each switching between speech and silence like a
// conversation (runs of a few frames to a few dozen), with values near the thresholds now and
// then, and an occasional value that is not a number.
Values conversation(std::mt19937& random, std::int64_t speakers, std::int64_t frames) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<bool> speaking(static_cast<std::size_t>(speakers), false);
  Values values;
  for (std::int64_t f = 0; f < frames; ++f) {
    for (std::int64_t s = 0; s < speakers; ++s) {
      if (unit(random) < 0.08f) speaking[s] = !speaking[s];
      float value = speaking[s] ? 0.45f + 0.55f * unit(random) : 0.55f * unit(random);
      if (unit(random) < 0.002f) value = std::nanf("");
      values.push_back(value);
    }
  }
  return values;
}

std::vector<DiarizerSegment> finalizedOf(const DiarizerTimeline& timeline) {
  std::vector<DiarizerSegment> all;
  for (const auto& [slot, speaker] : timeline.speakers()) {
    EXPECT_EQ(speaker->tentativeSegmentCount(), 0);
    for (const DiarizerSegment& s : speaker->finalizedSegments()) {
      EXPECT_TRUE(s.isFinalized);
      all.push_back(s);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

// However a model cuts its output into finalized and tentative blocks, the finished session has
// the segments of one pass over the whole recording.
TEST(DiarizerTimelineStreamTest, RandomBlocksGiveTheSegmentsOfOneCompleteRebuild) {
  struct Tuning {
    std::string name;
    std::int64_t onsetPad, offsetPad, minOn, minOff;
    float onset, offset;
    DiarizerActivityType activity;
  };
  const std::vector<Tuning> tunings{
      {"plain", 0, 0, 0, 0, 0.5f, 0.5f, DiarizerActivityType::sigmoids},
      {"pads", 2, 3, 0, 0, 0.5f, 0.5f, DiarizerActivityType::sigmoids},
      {"minimums", 0, 0, 3, 4, 0.5f, 0.5f, DiarizerActivityType::sigmoids},
      {"everything", 1, 2, 2, 5, 0.6f, 0.4f, DiarizerActivityType::logits},
  };
  std::mt19937 random(20261217);
  for (const Tuning& t : tunings) {
    for (int round = 0; round < 5; ++round) {
      const std::int64_t speakers = 1 + round % 4;
      const DiarizerTimelineConfig config = DiarizerTimelineConfig::inFrames(
          speakers, 0.08f, t.onset, t.offset, t.onsetPad, t.offsetPad, t.minOn, t.minOff,
          t.activity, std::nullopt, true);
      const std::int64_t frames = 400 + 150 * round;
      const Values stream = conversation(random, speakers, frames);

      DiarizerTimeline streamed(config);
      std::vector<DiarizerSegment> reported;
      std::uniform_int_distribution<std::int64_t> blockSize(0, 12);
      std::int64_t cursor = 0;
      while (cursor < frames) {
        const std::int64_t finalizedFrames = std::min(blockSize(random), frames - cursor);
        const std::int64_t tentativeFrames =
            std::min(blockSize(random), frames - cursor - finalizedFrames);
        const auto at = [&](std::int64_t frame) { return stream.begin() + frame * speakers; };
        const DiarizerTimelineUpdate update = streamed.addPredictions(
            Values(at(cursor), at(cursor + finalizedFrames)),
            Values(at(cursor + finalizedFrames), at(cursor + finalizedFrames + tentativeFrames)));
        reported.insert(reported.end(), update.finalizedSegments.begin(),
                        update.finalizedSegments.end());
        cursor += finalizedFrames;
        if (cursor + tentativeFrames == frames && tentativeFrames > 0 && blockSize(random) < 6) {
          break;  // the last tentative block is made final by finalizing
        }
      }
      streamed.finalize();

      DiarizerTimeline whole(config);
      whole.rebuild(stream, {}, false, true);
      const std::vector<DiarizerSegment> expected = finalizedOf(whole);
      const std::vector<DiarizerSegment> actual = finalizedOf(streamed);
      const std::string where = t.name + " round " + std::to_string(round);
      ASSERT_EQ(actual, expected) << where;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_FLOAT_EQ(actual[k].activity, expected[k].activity) << where << " segment " << k;
      }
      const Values stored = streamed.finalizedPredictions();
      // Bit for bit, since the stream holds values that are not numbers.
      EXPECT_TRUE(stored.size() == stream.size() &&
                  std::memcmp(stored.data(), stream.data(), stream.size() * sizeof(float)) == 0)
          << where;
      EXPECT_EQ(streamed.numFinalizedFrames(), frames) << where;
      // What the steps reported as final is final in the end, each segment once.
      std::sort(reported.begin(), reported.end());
      EXPECT_TRUE(std::includes(actual.begin(), actual.end(), reported.begin(), reported.end()))
          << where;
      EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end()) << where;
    }
  }
}

// Readers of every kind run while one thread feeds 10,000 steps and another renames speakers;
// the tsan preset checks that nothing is read unguarded, the normal run that nothing deadlocks
// and every reading is consistent.
TEST(DiarizerTimelineStreamTest, ReadersRunSafelyDuringTenThousandUpdates) {
  DiarizerTimelineConfig config = DiarizerTimelineConfig::sortformerDefault();
  config.maxStoredFrames = 50;
  config.minFramesOff = 2;
  DiarizerTimeline timeline(config);
  std::mt19937 random(7);
  const Values stream = conversation(random, 4, 4000);

  constexpr int steps = 10000;
  std::atomic<bool> done{false};
  std::atomic<int> inconsistencies{0};
  const auto check = [&](bool consistent) {
    if (!consistent) ++inconsistencies;
  };

  std::vector<std::thread> readers;
  readers.emplace_back([&] {
    std::int64_t lastFrames = 0;
    while (!done) {
      const std::int64_t frames = timeline.numFinalizedFrames();
      check(frames >= lastFrames);
      lastFrames = frames;
      const Values stored = timeline.finalizedPredictions();
      check(stored.size() % 4 == 0 && stored.size() <= 50 * 4);
      const float value = timeline.finalizedProbability(1, frames - 1);
      check(std::isnan(value) || (value >= 0.0f && value <= 1.0f));
      check(timeline.tentativePredictions().size() % 4 == 0);
    }
  });
  readers.emplace_back([&] {
    while (!done) {
      for (const auto& [slot, speaker] : timeline.speakers()) {
        check(speaker->index() == slot);
        check(!speaker->displayName().empty());
        for (const DiarizerSegment& s : speaker->finalizedSegments()) {
          check(s.isFinalized && s.endFrame > s.startFrame && s.speakerIndex == slot);
        }
        check(speaker->speechFrameCount() >= 0);
      }
      timeline.hasSegments();
    }
  });
  readers.emplace_back([&] {
    while (!done) {
      const DiarizerTimeline::Snapshot snapshot = timeline.snapshot();
      check(snapshot.scratches.size() == 4);
      timeline.withLock([&](DiarizerTimeline::Locked& locked) {
        check(locked.numTentativeFrames() * 4 ==
              static_cast<std::int64_t>(locked.tentativePredictions().size()));
        for (const auto& [slot, speaker] : locked.speakers()) check(speaker->index() == slot);
      });
    }
  });
  readers.emplace_back([&] {
    for (int k = 0; !done; ++k) timeline.nameSpeaker("Reader " + std::to_string(k % 7), k % 4);
  });

  std::uniform_int_distribution<std::int64_t> blockSize(0, 3);
  std::int64_t cursor = 0;
  std::int64_t fed = 0;
  DiarizerTimelineUpdate update;
  for (int step = 0; step < steps; ++step) {
    const std::int64_t finalizedFrames = blockSize(random);
    const std::int64_t tentativeFrames = blockSize(random);
    if (cursor + finalizedFrames + tentativeFrames > 4000) cursor = 0;
    const auto at = [&](std::int64_t frame) { return stream.data() + frame * 4; };
    timeline.addPredictions(std::span<const float>(at(cursor), at(cursor + finalizedFrames)),
                            std::span<const float>(at(cursor + finalizedFrames),
                                                   at(cursor + finalizedFrames + tentativeFrames)),
                            update);
    cursor += finalizedFrames;
    fed += finalizedFrames;
  }
  done = true;
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(inconsistencies, 0);
  EXPECT_EQ(timeline.numFinalizedFrames(), fed);
  EXPECT_TRUE(timeline.hasSegments());
}

}  // namespace diarizer_timeline_stream_test
}  // namespace corvane
