#include "engine/diarization/diarizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace diarizer_test {

using Samples = std::vector<float>;

// A diarizer whose "model" hears two voices by the sign of the signal: slot 0 where a frame's
// samples are positive on average, slot 1 where they are negative. Four samples make a frame;
// the newest two complete frames stay tentative until more audio comes, as a model's right
// context would.
class SignDiarizer final : public Diarizer {
 public:
  static constexpr std::int64_t samplesPerFrame = 4;
  static constexpr std::int64_t rightContextFrames = 2;

  SignDiarizer() : timeline_(DiarizerTimelineConfig::defaultConfig(2, 0.25f)) {}

  bool isAvailable() const override { return loaded_; }
  std::int64_t numFramesProcessed() const override { return framesProcessed_; }
  std::optional<std::int64_t> targetSampleRate() const override {
    return loaded_ ? std::optional<std::int64_t>(16) : std::nullopt;
  }
  std::optional<double> modelFrameHz() const override {
    return loaded_ ? std::optional<double>(4.0) : std::nullopt;
  }
  std::optional<std::int64_t> numSpeakers() const override {
    return loaded_ ? std::optional<std::int64_t>(2) : std::nullopt;
  }
  DiarizerTimeline& timeline() override { return timeline_; }

  void addAudio(std::span<const float> samples,
                std::optional<std::int64_t> sourceSampleRate) override {
    if (sourceSampleRate && sourceSampleRate != targetSampleRate()) {
      throw std::invalid_argument("this diarizer takes audio at its own rate only");
    }
    buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  }

  std::optional<DiarizerTimelineUpdate> process() override {
    if (!loaded_) throw std::logic_error("no model");
    const std::int64_t frames = static_cast<std::int64_t>(buffer_.size()) / samplesPerFrame;
    const std::int64_t finalFrames = frames - rightContextFrames;
    if (finalFrames <= 0) return std::nullopt;
    const std::vector<float> finalized = activity(0, finalFrames);
    const std::vector<float> tentative = activity(finalFrames, frames);
    buffer_.erase(buffer_.begin(), buffer_.begin() + finalFrames * samplesPerFrame);
    framesProcessed_ += finalFrames;
    return timeline_.addPredictions(finalized, tentative);
  }

  std::optional<DiarizerTimelineUpdate> processSamples(
      std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) override {
    addAudio(samples, sourceSampleRate);
    return process();
  }

  bool process(DiarizerTimelineUpdate& update) override {
    auto made = process();
    if (!made) return false;
    update = std::move(*made);
    return true;
  }

  bool processSamples(std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
                      DiarizerTimelineUpdate& update) override {
    addAudio(samples, sourceSampleRate);
    return process(update);
  }

  DiarizerTimeline& processComplete(std::span<const float> samples,
                                    std::optional<std::int64_t> sourceSampleRate,
                                    std::optional<bool> keepingSpeakers, bool finalizeOnCompletion,
                                    const ProgressCallback& progressCallback) override {
    const bool keep = keepingSpeakers.value_or(framesProcessed_ == 0);
    resetSession();
    timeline_.reset(keep);
    addAudio(samples, sourceSampleRate);
    process();
    if (progressCallback) {
      progressCallback(static_cast<std::int64_t>(samples.size()),
                       static_cast<std::int64_t>(samples.size()), 1);
    }
    if (finalizeOnCompletion) finalizeSession();
    return timeline_;
  }

  DiarizerTimeline& processCompleteFile(const std::filesystem::path& url,
                                        std::optional<bool> keepingSpeakers,
                                        bool finalizeOnCompletion,
                                        const ProgressCallback& progressCallback) override {
    // The test's files hold raw 32-bit float samples at the diarizer's rate.
    std::ifstream file(url, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open the recording");
    Samples samples(static_cast<std::size_t>(std::filesystem::file_size(url)) / sizeof(float));
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return processComplete(samples, std::nullopt, keepingSpeakers, finalizeOnCompletion,
                           progressCallback);
  }

  void reset() override {
    resetSession();
    timeline_.reset(false);
  }

  void cleanup() override {
    reset();
    loaded_ = false;
  }

  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<std::int64_t> sourceSampleRate,
                                                 std::optional<std::string> name,
                                                 bool overwritingAssignedSpeakerName) override {
    if (sourceSampleRate && sourceSampleRate != targetSampleRate()) {
      throw std::invalid_argument("this diarizer takes audio at its own rate only");
    }
    float sum = 0.0f;
    for (const float sample : samples) sum += sample;
    if (sum == 0.0f) return nullptr;
    const std::int64_t slot = sum > 0.0f ? 0 : 1;
    const auto current = timeline_.speakers();
    if (const auto found = current.find(slot);
        found != current.end() && found->second->name() && !overwritingAssignedSpeakerName) {
      return found->second;
    }
    return timeline_.nameSpeaker(std::move(name), slot);
  }

  std::optional<DiarizerTimelineUpdate> finalizeSession() override {
    if (sessionFinalized_) return std::nullopt;
    buffer_.resize((buffer_.size() + samplesPerFrame - 1) / samplesPerFrame * samplesPerFrame,
                   0.0f);
    const std::int64_t frames = static_cast<std::int64_t>(buffer_.size()) / samplesPerFrame;
    DiarizerTimelineUpdate update = timeline_.addPredictions(activity(0, frames), {});
    framesProcessed_ += frames;
    buffer_.clear();
    timeline_.finalize();
    sessionFinalized_ = true;
    return update;
  }

 private:
  std::vector<float> activity(std::int64_t fromFrame, std::int64_t toFrame) const {
    std::vector<float> values;
    for (std::int64_t frame = fromFrame; frame < toFrame; ++frame) {
      float sum = 0.0f;
      for (std::int64_t k = 0; k < samplesPerFrame; ++k) {
        sum += buffer_[static_cast<std::size_t>(frame * samplesPerFrame + k)];
      }
      values.push_back(sum > 0.0f ? 1.0f : 0.0f);
      values.push_back(sum < 0.0f ? 1.0f : 0.0f);
    }
    return values;
  }

  void resetSession() {
    buffer_.clear();
    framesProcessed_ = 0;
    sessionFinalized_ = false;
  }

  DiarizerTimeline timeline_;
  Samples buffer_;
  std::int64_t framesProcessed_ = 0;
  bool loaded_ = true;
  bool sessionFinalized_ = false;
};

// Frames of `frames` x 4 samples of one sign.
Samples voice(float sign, int frames) {
  return Samples(static_cast<std::size_t>(frames * 4), sign);
}

Samples concatenated(std::initializer_list<Samples> parts) {
  Samples all;
  for (const Samples& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DiarizerTest, AStreamingSessionReportsThroughItsTimeline) {
  SignDiarizer concrete;
  Diarizer& diarizer = concrete;
  DiarizerTimeline& timeline = diarizer.timeline();

  EXPECT_EQ(diarizer.processSamples(voice(1.0f, 1), std::nullopt), std::nullopt);
  const auto first = diarizer.processSamples(concatenated({voice(1.0f, 3), voice(-1.0f, 4)}), 16);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->chunkResult.finalizedFrameCount, 6);
  ASSERT_EQ(first->finalizedSegments.size(), 1u);
  EXPECT_EQ(first->finalizedSegments[0].startTime(), 0.0f);
  EXPECT_EQ(first->finalizedSegments[0].endTime(), 1.0f);
  EXPECT_EQ(diarizer.numFramesProcessed(), 6);
  EXPECT_EQ(&diarizer.timeline(), &timeline);
  EXPECT_THROW(diarizer.addAudio(voice(1.0f, 1), 44100), std::invalid_argument);

  const auto last = diarizer.finalizeSession();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(diarizer.finalizeSession(), std::nullopt);
  EXPECT_EQ(timeline.numTentativeFrames(), 0);
  EXPECT_EQ(timeline.numFinalizedFrames(), 8);
  const auto speakers = timeline.speakers();
  ASSERT_EQ(speakers.size(), 2u);
  EXPECT_EQ(speakers.at(1)->finalizedSegments().at(0).startFrame, 4);
}

TEST(DiarizerTest, ResetAndCleanupEndTheSession) {
  SignDiarizer concrete;
  Diarizer& diarizer = concrete;
  diarizer.processSamples(concatenated({voice(1.0f, 4), voice(-1.0f, 4)}), std::nullopt);
  diarizer.reset();
  EXPECT_EQ(diarizer.numFramesProcessed(), 0);
  EXPECT_EQ(diarizer.timeline().numFrames(), 0);
  EXPECT_TRUE(diarizer.timeline().finalizedPredictions().empty());
  EXPECT_TRUE(diarizer.timeline().speakers().empty());
  EXPECT_TRUE(diarizer.isAvailable());

  diarizer.cleanup();
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_EQ(diarizer.targetSampleRate(), std::nullopt);
  EXPECT_EQ(diarizer.numSpeakers(), std::nullopt);
}

TEST(DiarizerTest, WholeRecordingsKeepSpeakersEnrolledBeforeTheSession) {
  SignDiarizer concrete;
  Diarizer& diarizer = concrete;
  EXPECT_EQ(diarizer.enrollSpeaker(Samples(8, 0.0f), std::nullopt, "Nobody", false), nullptr);
  const auto ada = diarizer.enrollSpeaker(voice(-1.0f, 2), std::nullopt, "Ada", false);
  ASSERT_NE(ada, nullptr);
  EXPECT_EQ(ada->index(), 1);
  EXPECT_EQ(diarizer.enrollSpeaker(voice(-1.0f, 2), std::nullopt, "Other", false), ada);
  EXPECT_EQ(ada->name(), "Ada");

  platform::testing::TemporaryFolder folder;
  const std::filesystem::path recording = folder.path() / "recording.f32";
  const Samples samples = concatenated({voice(-1.0f, 5), voice(1.0f, 3), voice(-1.0f, 2)});
  std::ofstream(recording, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));

  std::vector<std::int64_t> progress;
  DiarizerTimeline& timeline =
      diarizer.processCompleteFile(recording, std::nullopt, true,
                                   [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                                     progress = {done, total, chunks};
                                   });
  EXPECT_EQ(progress, (std::vector<std::int64_t>{40, 40, 1}));
  EXPECT_EQ(timeline.speakers().at(1), ada);
  EXPECT_EQ(ada->finalizedSegmentCount(), 2);
  EXPECT_EQ(diarizer.finalizeSession(), std::nullopt);

  // Once the session has results, a new whole recording starts without them.
  diarizer.processComplete(voice(1.0f, 3), std::nullopt, std::nullopt, false, {});
  EXPECT_FALSE(timeline.speakers().contains(1));
}

}  // namespace diarizer_test
}  // namespace corvane
