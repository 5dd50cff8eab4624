#include "app/transcription/recording_speech_scores.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/transcription/testing/fake_speech_detector.h"
#include "app/transcription/testing/task_outcome.h"

namespace sayl {
namespace {

using testing::finishTask;

// Sample i is i / 1e6: the fake detector's probability for a step is its last sample, which
// tells the steps apart.
std::vector<float> counting(std::size_t from, std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(from + i) / 1e6f;
  return samples;
}

class RecordingSpeechScoresTest : public ::testing::Test {
 protected:
  void SetUp() override { scores_.setDetector(detector_); }

  std::optional<std::vector<corvane::VadResult>> take(const std::string& file) {
    auto taken = finishTask(scores_.take(file));
    EXPECT_TRUE(taken.isSet());
    return taken.get();
  }

  std::shared_ptr<testing::FakeSpeechDetector> detector_ =
      std::make_shared<testing::FakeSpeechDetector>();
  RecordingSpeechScores scores_;
};

struct Pieces {
  const char* name;
  std::vector<std::size_t> sizes;
  // The samples of each step the whole-file pass would score.
  std::vector<std::size_t> steps;
};

class RecordingSpeechScoresSteps : public RecordingSpeechScoresTest,
                                   public ::testing::WithParamInterface<Pieces> {};

TEST_P(RecordingSpeechScoresSteps, ScoresTheStepsOfTheWholeFileWhateverTheBuffers) {
  const Pieces& pieces = GetParam();
  auto sink = scores_.open("recording.wav");
  ASSERT_TRUE(sink);
  std::size_t total = 0;
  for (const std::size_t size : pieces.sizes) {
    sink->append(counting(total, size));
    total += size;
  }
  sink->finish();

  const auto steps = take("recording.wav");
  ASSERT_TRUE(steps.has_value());
  ASSERT_EQ(steps->size(), pieces.steps.size());
  ASSERT_EQ(detector_->scoredSteps().size(), pieces.steps.size());
  std::size_t end = 0;
  for (std::size_t step = 0; step < pieces.steps.size(); ++step) {
    end += pieces.steps[step];
    EXPECT_EQ(detector_->scoredSteps()[step].samples, pieces.steps[step]) << "step " << step;
    // Each step starts from the state the one before it left.
    EXPECT_EQ(detector_->scoredSteps()[step].stepsBefore, static_cast<float>(step));
    EXPECT_EQ((*steps)[step].probability, static_cast<float>(end - 1) / 1e6f) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingSpeechScoresSteps,
    ::testing::Values(Pieces{"CaptureBuffers", {2048, 2048, 2048, 2048, 2048}, {4096, 4096, 2048}},
                      Pieces{"WholeSteps", {8192}, {4096, 4096}},
                      Pieces{"OddBuffers", {1000, 3000, 97, 4000, 903}, {4096, 4096, 808}},
                      Pieces{"ShorterThanAStep", {300}, {300}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingSpeechScoresTest, LeavesTheFileToTheGateWhenTheStepsAreNotTheFiles) {
  struct Case {
    const char* what;
    void (*record)(RecordingSampleSink&);
  };
  const Case cases[] = {
      {"not finished", [](RecordingSampleSink& sink) { sink.append(counting(0, 5000)); }},
      {"abandoned",
       [](RecordingSampleSink& sink) {
         sink.append(counting(0, 5000));
         sink.abandon();
         sink.finish();
       }},
      {"a step failed",
       [](RecordingSampleSink& sink) {
         sink.append(std::vector<float>(4096, -1.0f));
         sink.append(counting(0, 5000));
         sink.finish();
       }},
      {"no samples", [](RecordingSampleSink& sink) { sink.finish(); }},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(c.what) + ".wav";
    auto sink = scores_.open(file);
    ASSERT_TRUE(sink) << c.what;
    c.record(*sink);
    EXPECT_FALSE(take(file).has_value()) << c.what;
  }
}

TEST_F(RecordingSpeechScoresTest, ARecordingIsTakenOnceAndOnlyTheLatestAreKept) {
  for (const char* file : {"first.wav", "second.wav", "third.wav"}) {
    auto sink = scores_.open(file);
    ASSERT_TRUE(sink);
    sink->append(counting(0, 100));
    sink->finish();
  }

  EXPECT_FALSE(take("first.wav").has_value());
  EXPECT_TRUE(take("second.wav").has_value());
  EXPECT_FALSE(take("second.wav").has_value());
  EXPECT_TRUE(take("third.wav").has_value());
  EXPECT_FALSE(take("never-recorded.wav").has_value());
}

TEST(RecordingSpeechScoresWithoutDetectorTest, OpensNothingBeforeTheDetectorLoaded) {
  RecordingSpeechScores scores;
  EXPECT_FALSE(scores.open("recording.wav"));
}

}  // namespace
}  // namespace sayl
