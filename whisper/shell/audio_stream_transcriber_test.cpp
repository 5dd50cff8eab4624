#include "whisper/shell/audio_stream_transcriber.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "platform/clock/virtual_clock.h"
#include "whisper/core/whisper_error.h"
#include "whisper/shell/audio_capturing.h"

namespace audio_stream_transcriber_test {
namespace {

using larkspur::AudioStreamTranscriber;
using larkspur::TranscriptionSegment;

// Capture that holds what the test puts in it.
class ScriptedCapture final : public larkspur::AudioCapturing {
 public:
  std::vector<float> audioSamples() const override { return samples; }
  void purgeAudioSamples(std::int64_t) override {}
  std::vector<float> relativeEnergy() const override { return energies; }
  void startRecordingLive(std::optional<platform::audio::DeviceId>,
                          BufferCallback bufferCallback) override {
    ++starts;
    if (failStart) throw std::runtime_error("no microphone");
    callback = std::move(bufferCallback);
  }
  void resumeRecordingLive(std::optional<platform::audio::DeviceId>, BufferCallback) override {}
  void pauseRecording() override {}
  void stopRecording() override { ++stops; }

  std::vector<float> samples;
  std::vector<float> energies;
  bool failStart = false;
  int starts = 0;
  int stops = 0;
  BufferCallback callback;
};

TranscriptionSegment segmentEnding(float end) {
  TranscriptionSegment segment;
  segment.start = end - 1;
  segment.end = end;
  segment.text = " ends at " + std::to_string(end);
  return segment;
}

// Answers each pass with the next scripted list of segments (or failure), noting the clip each
// pass started at.
class ScriptedStreamTranscriber : public AudioStreamTranscriber {
 public:
  ScriptedStreamTranscriber(std::shared_ptr<ScriptedCapture> capture,
                            larkspur::DecodingOptions options, bool useVAD,
                            platform::clock::Clock& clock, StateChangeCallback callback = nullptr)
      : AudioStreamTranscriber(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(capture),
                               std::move(options), 2, 0.3f, 20, useVAD, std::move(callback),
                               clock) {}

  std::deque<std::optional<std::vector<TranscriptionSegment>>> passes;
  std::vector<float> clipsAsked;
  std::function<void()> duringPass;

 protected:
  std::shared_ptr<larkspur::TranscriptionResult> transcribeBufferedSamples(
      const std::vector<float>&, std::stop_token) override {
    clipsAsked.push_back(state().lastConfirmedSegmentEndSeconds);
    if (duringPass) duringPass();
    auto segments = passes.front();
    passes.pop_front();
    if (!segments) {
      throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::transcriptionFailed, "broken");
    }
    return std::make_shared<larkspur::TranscriptionResult>("", *segments, "en",
                                                           larkspur::TranscriptionTimings{});
  }
};

class AudioStreamTranscriberTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  platform::clock::VirtualClock clock;
};

TEST_F(AudioStreamTranscriberTest, APassNeedsMoreThanASecondOfNewAudioAndVoiceWhenAsked) {
  struct Case {
    std::size_t samples;
    bool useVAD;
    float energy;
    bool transcribes;
  };
  const Case cases[] = {
      {16000, false, 0.9f, false},
      {16001, false, 0.0f, true},
      {32000, true, 0.1f, false},
      {32000, true, 0.9f, true},
  };
  for (const Case& c : cases) {
    ScriptedStreamTranscriber transcriber(capture, {}, c.useVAD, clock);
    transcriber.passes.push_back(std::vector<TranscriptionSegment>{segmentEnding(1)});
    capture->samples.assign(c.samples, 0.0f);
    capture->energies.assign(c.samples / 1600, c.energy);
    // Already stopped, so the pause after a skipped pass returns at once.
    std::stop_source stopped;
    stopped.request_stop();
    transcriber.transcribeNewAudio(stopped.get_token());
    EXPECT_EQ(transcriber.clipsAsked.size(), c.transcribes ? 1u : 0u) << c.samples;
    const auto state = transcriber.state();
    EXPECT_EQ(state.currentText, c.transcribes ? "" : "Waiting for speech...") << c.samples;
    EXPECT_EQ(state.lastBufferSize, c.transcribes ? static_cast<std::int64_t>(c.samples) : 0);
  }
}

TEST_F(AudioStreamTranscriberTest, AllButTheNewestSegmentsAreConfirmedOnce) {
  std::vector<AudioStreamTranscriber::State> reported;
  ScriptedStreamTranscriber transcriber(
      capture, {}, false, clock,
      [&](const AudioStreamTranscriber::State&, const AudioStreamTranscriber::State& now) {
        reported.push_back(now);
      });
  const std::vector<TranscriptionSegment> five = {
      segmentEnding(1), segmentEnding(2), segmentEnding(3), segmentEnding(4), segmentEnding(5)};
  transcriber.passes = {
      five, std::vector<TranscriptionSegment>{segmentEnding(4), segmentEnding(5), segmentEnding(6)},
      std::vector<TranscriptionSegment>{segmentEnding(2), segmentEnding(2.5f), segmentEnding(6),
                                        segmentEnding(7)},
      std::vector<TranscriptionSegment>{segmentEnding(8), segmentEnding(9)}};
  const std::vector<TranscriptionSegment> firstThree(five.begin(), five.begin() + 3);
  for (int pass = 0; pass < 4; ++pass) {
    capture->samples.resize(capture->samples.size() + 20000);
    transcriber.transcribeNewAudio();
  }
  EXPECT_EQ(transcriber.clipsAsked, (std::vector<float>{0, 3, 4, 4}));
  const auto state = transcriber.state();
  // Pass 2 confirmed segment 4; pass 3's confirmable ones end before it; pass 4 has too few.
  std::vector<TranscriptionSegment> confirmed = firstThree;
  confirmed.push_back(five[3]);
  EXPECT_EQ(state.confirmedSegments, confirmed);
  EXPECT_EQ(state.lastConfirmedSegmentEndSeconds, 4.0f);
  EXPECT_EQ(state.unconfirmedSegments,
            (std::vector<TranscriptionSegment>{segmentEnding(8), segmentEnding(9)}));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), state);
}

TEST_F(AudioStreamTranscriberTest, AConfirmedRunSeenAgainIsNotAddedTwice) {
  ScriptedStreamTranscriber transcriber(capture, {}, false, clock);
  const std::vector<TranscriptionSegment> four = {segmentEnding(1), segmentEnding(2),
                                                  segmentEnding(3), segmentEnding(4)};
  // The second pass confirms the same two segments, with a later end to pass the time check.
  std::vector<TranscriptionSegment> again = {four[0], four[1], segmentEnding(5), segmentEnding(6)};
  transcriber.passes = {four, again};
  for (int pass = 0; pass < 2; ++pass) {
    capture->samples.resize(capture->samples.size() + 20000);
    transcriber.transcribeNewAudio();
  }
  EXPECT_EQ(transcriber.state().confirmedSegments,
            (std::vector<TranscriptionSegment>{four[0], four[1]}));
}

TEST_F(AudioStreamTranscriberTest, AShorterWindowTextKeepsTheLongerOneUnlessItFellBack) {
  ScriptedStreamTranscriber transcriber(capture, {}, false, clock);
  larkspur::TranscriptionProgress progress;
  progress.text = " hello there";
  transcriber.handleWindowProgress(progress);
  progress.text = " hello";
  transcriber.handleWindowProgress(progress);
  progress.text = " hi";
  progress.timings.totalDecodingFallbacks = 1;
  transcriber.handleWindowProgress(progress);
  const auto state = transcriber.state();
  EXPECT_EQ(state.unconfirmedText, std::vector<std::string>{" hello there"});
  EXPECT_EQ(state.currentText, " hi");
  EXPECT_EQ(state.currentFallbacks, 1);
}

TEST_F(AudioStreamTranscriberTest, WindowsStopEarlyOnlyOnAThresholdTheyCross) {
  const std::vector<std::int64_t> repeated(40, 7);
  const std::vector<std::int64_t> varied = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    std::optional<float> compressionThreshold;
    std::optional<float> logProbThreshold;
    std::vector<std::int64_t> tokens;
    std::optional<float> avgLogprob;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"repeating tokens", 2.4f, std::nullopt, repeated, std::nullopt, false},
      {"no compression threshold", std::nullopt, std::nullopt, repeated, std::nullopt,
       std::nullopt},
      {"varied tokens", 2.4f, -1.0f, varied, -0.5f, std::nullopt},
      {"low log probability", 2.4f, -1.0f, varied, -1.5f, false},
      {"no log probability threshold", 2.4f, std::nullopt, varied, -9.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    larkspur::DecodingOptions options;
    options.compressionRatioThreshold = c.compressionThreshold;
    options.logProbThreshold = c.logProbThreshold;
    ScriptedStreamTranscriber transcriber(capture, options, false, clock);
    larkspur::TranscriptionProgress progress;
    progress.tokens = c.tokens;
    progress.avgLogprob = c.avgLogprob;
    EXPECT_EQ(transcriber.earlyStopDecision(progress), c.expected) << c.name;
  }
}

TEST_F(AudioStreamTranscriberTest, AFailedStartOrPassEndsTheRecordingSoTheNextStartRuns) {
  ScriptedStreamTranscriber transcriber(capture, {}, false, clock);
  capture->failStart = true;
  EXPECT_THROW(transcriber.startStreamTranscription(), std::runtime_error);
  EXPECT_FALSE(transcriber.state().isRecording);

  capture->failStart = false;
  capture->samples.assign(20000, 0.0f);
  transcriber.passes = {std::nullopt};
  transcriber.startStreamTranscription();
  EXPECT_EQ(capture->starts, 2);
  EXPECT_FALSE(transcriber.state().isRecording);
  EXPECT_EQ(capture->stops, 2);
}

TEST_F(AudioStreamTranscriberTest, StoppingDuringAPassKeepsItsResultAndEndsTheLoop) {
  ScriptedStreamTranscriber transcriber(capture, {}, false, clock);
  capture->samples.assign(20000, 0.0f);
  transcriber.passes = {std::vector<TranscriptionSegment>{segmentEnding(1)}};
  transcriber.duringPass = [&] { transcriber.stopStreamTranscription(); };
  transcriber.startStreamTranscription();
  const auto state = transcriber.state();
  EXPECT_FALSE(state.isRecording);
  EXPECT_EQ(state.unconfirmedSegments, std::vector<TranscriptionSegment>{segmentEnding(1)});
  EXPECT_EQ(capture->stops, 1);
  // Buffers delivered while recording bring the energy history into the state.
  capture->energies = {0.5f};
  capture->callback({});
  EXPECT_EQ(transcriber.state().bufferEnergy, std::vector<float>{0.5f});
}

}  // namespace
}  // namespace audio_stream_transcriber_test
