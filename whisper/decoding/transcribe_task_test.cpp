#include "whisper/decoding/transcribe_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "platform/error/error.h"
#include "platform/testing/event_wait.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"

namespace transcribe_task_test {
namespace {

using larkspur::DecodingOptions;
using larkspur::DecodingResult;
using larkspur::TranscribeTask;
using larkspur::TranscriptionSegment;
using larkspur::testing::DecoderStepView;
using larkspur::testing::favour;
using larkspur::testing::ScriptedWhisperDecoder;
using larkspur::testing::ScriptedWhisperFrontEnd;
using larkspur::testing::ScriptedWhisperPrefill;
using Tok = larkspur::testing::TestWhisperTokenizer;
using Ids = std::vector<std::int64_t>;

constexpr std::int64_t kRate = 16000;

// Speaks by the window's loudness, after any prompt that starts at the start of transcript: a
// loud window says "hello world", a quieter one "the quick", each ending on the 2 s timestamp.
// A step with disagreeing cache length, update slot and open positions says "!". A detection
// step (only the start of transcript in view) finds German.
void windowScript(const DecoderStepView& step, std::span<float> logits) {
  if (!step.consistent) return favour(logits, 0);
  if (step.history.size() == 1) return favour(logits, Tok::kGerman);
  if (step.history.front() != Tok::kStartOfTranscript) return favour(logits, 0);
  if (step.cacheLength < 3) return favour(logits, Tok::kFox);
  const Ids transcript = step.audioCode > 0.4f ? Ids{Tok::kHello, Tok::kWorld, Tok::timestamp(100)}
                                               : Ids{Tok::kThe, Tok::kQuick, Tok::timestamp(100)};
  const auto at = static_cast<std::size_t>(step.cacheLength - 3);
  favour(logits, at < transcript.size() ? transcript[at] : Tok::kEnd);
}

// Loudness per 30 s window, then a tail.
std::vector<float> audioOf(std::initializer_list<std::pair<float, std::int64_t>> parts) {
  std::vector<float> samples;
  for (const auto& [level, count] : parts) samples.insert(samples.end(), count, level);
  return samples;
}

struct TaskFixture {
  explicit TaskFixture(larkspur::testing::DecoderScript script = windowScript)
      : frontEnd("/scripted/MelSpectrogram.mlmodelc", "/scripted/AudioEncoder.mlmodelc", 480000),
        model("/scripted/TextDecoder.mlmodelc", {}, std::move(script)),
        prefill("/scripted/TextDecoderContextPrefill.mlmodelc", 4),
        tokenizer(std::make_shared<Tok>()),
        featureExtractor(std::make_shared<larkspur::FeatureExtractor>()),
        audioEncoder(std::make_shared<larkspur::AudioEncoder>()),
        textDecoder(std::make_shared<larkspur::TextDecoder>()) {
    featureExtractor->setModel(frontEnd.loadMel());
    audioEncoder->setModel(frontEnd.loadEncoder());
    textDecoder->setModel(model.load());
    textDecoder->setTokenizer(tokenizer);
    textDecoder->setIsModelMultilingual(true);
    auto prefillData = std::make_shared<larkspur::TextDecoderContextPrefill>();
    prefillData->setModel(prefill.load());
    textDecoder->setPrefillData(prefillData);
  }

  std::unique_ptr<TranscribeTask> task(std::shared_ptr<larkspur::SegmentSeeking> seeker =
                                           std::make_shared<larkspur::SegmentSeeker>()) {
    return std::make_unique<TranscribeTask>(larkspur::TranscriptionTimings{}, nullptr, nullptr,
                                            audioEncoder, featureExtractor, seeker, textDecoder,
                                            tokenizer);
  }

  ScriptedWhisperFrontEnd frontEnd;
  ScriptedWhisperDecoder model;
  ScriptedWhisperPrefill prefill;
  std::shared_ptr<Tok> tokenizer;
  std::shared_ptr<larkspur::FeatureExtractor> featureExtractor;
  std::shared_ptr<larkspur::AudioEncoder> audioEncoder;
  std::shared_ptr<larkspur::TextDecoder> textDecoder;
};

TEST(TranscribeTask, AClipShorterThanTheMarginStillGetsItsWindow) {
  for (const std::int64_t samples : {16000, 8000, 24000}) {
    TaskFixture fixture;
    const auto task = fixture.task();
    const auto audio = audioOf({{0.5f, samples}});
    const auto result = task->run(audio, std::nullopt, nullptr);
    EXPECT_EQ(result->text(), "hello world") << samples;
    EXPECT_EQ(result->language(), "en");
    ASSERT_EQ(result->segments().size(), 1u);
    EXPECT_FLOAT_EQ(result->segments()[0].end, 2.0f);
    EXPECT_EQ(task->progress()->completedUnitCount(), samples);
    EXPECT_EQ(task->progress()->totalUnitCount(), samples);
    EXPECT_DOUBLE_EQ(result->timings().inputAudioSeconds, static_cast<double>(samples) / kRate);
  }
}

TEST(TranscribeTask, DecodesEveryWindowFromItsPrefilledState) {
  TaskFixture fixture;
  const auto task = fixture.task();
  std::vector<std::size_t> discovered;
  task->setSegmentDiscoveryCallback([&](const std::vector<TranscriptionSegment>& segments) {
    discovered.push_back(segments.size());
  });
  std::mutex reportsMutex;
  std::set<std::int64_t> windowIds;
  const larkspur::TranscriptionCallback callback = [&](const auto& progress) {
    const std::lock_guard lock(reportsMutex);
    windowIds.insert(progress.windowId);
    return std::optional<bool>();
  };
  const auto audio = audioOf({{0.5f, 480000}, {0.25f, 480000}, {0.5f, 80000}});
  const auto result = task->run(audio, std::nullopt, callback);

  EXPECT_EQ(result->text(), "hello world the quick hello world");
  const auto segments = result->segments();
  ASSERT_EQ(segments.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(segments[k].id, static_cast<std::int64_t>(k));
    EXPECT_FLOAT_EQ(segments[k].start, 30.0f * static_cast<float>(k));
  }
  EXPECT_EQ(discovered, (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(result->timings().totalDecodingWindows, 3);
  EXPECT_EQ(result->timings().totalEncodingRuns, 3);
  EXPECT_EQ(result->timings().totalDecodingFallbacks, 0);
  EXPECT_EQ(task->progress()->completedUnitCount(), 1040000);
  EXPECT_TRUE(platform::testing::pollUntil(
      [&] {
        const std::lock_guard lock(reportsMutex);
        return windowIds.contains(2);
      },
      "the report of the third window"));
  const std::lock_guard lock(reportsMutex);
  EXPECT_EQ(windowIds, (std::set<std::int64_t>{0, 1, 2}));
}

// Skips the first window as silent, then seeks as the real seeker does.
class FirstWindowSilentSeeker final : public larkspur::SegmentSeeker {
 public:
  std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>
  findSeekPointAndSegments(const DecodingResult& result, const DecodingOptions& options,
                           std::int64_t count, std::int64_t seek, std::int64_t size,
                           std::int64_t rate, std::int64_t timeToken, std::int64_t specialToken,
                           const larkspur::WhisperTokenizer& tokenizer) const override {
    if (seek == 0) return {seek + size, std::nullopt};
    return SegmentSeeker::findSeekPointAndSegments(result, options, count, seek, size, rate,
                                                   timeToken, specialToken, tokenizer);
  }
};

TEST(TranscribeTask, AWindowSkippedAsSilenceLeavesNothingToTheNext) {
  TaskFixture fixture;
  const auto task = fixture.task(std::make_shared<FirstWindowSilentSeeker>());
  const auto audio = audioOf({{0.5f, 480000}, {0.25f, 100000}});
  const auto result = task->run(audio, std::nullopt, nullptr);
  EXPECT_EQ(result->text(), "the quick");
  EXPECT_EQ(result->timings().totalDecodingWindows, 1);
}

// Never moves the seek on.
class StuckSeeker final : public larkspur::SegmentSeeker {
 public:
  std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>
  findSeekPointAndSegments(const DecodingResult&, const DecodingOptions&, std::int64_t,
                           std::int64_t seek, std::int64_t, std::int64_t, std::int64_t,
                           std::int64_t, const larkspur::WhisperTokenizer&) const override {
    return {seek, std::vector<TranscriptionSegment>{}};
  }
};

TEST(TranscribeTask, AWindowThatDoesNotMoveOnIsLeftBehind) {
  struct Case {
    const char* name;
    bool stuckSeeker;
    std::optional<std::int64_t> maxWindowSeek;
    std::vector<float> clipTimestamps;
    double windowClipTime;
    int windows;
  };
  const Case cases[] = {
      {"stuck seeker", true, std::nullopt, {}, 1.0, 3},
      {"no seek allowed", false, 0, {}, 1.0, 3},
      {"negative seek limit", false, -16000, {}, 1.0, 3},
      {"seek limit of 10 s", false, 160000, {}, 1.0, 7},
      {"clip beyond the audio", false, std::nullopt, {70.0f}, 1.0, 0},
      {"clip from 5 s", false, std::nullopt, {5.0f}, 1.0, 2},
      {"no margin", false, std::nullopt, {}, std::numeric_limits<double>::quiet_NaN(), 3},
  };
  for (const Case& c : cases) {
    TaskFixture fixture;
    const auto task =
        c.stuckSeeker ? fixture.task(std::make_shared<StuckSeeker>()) : fixture.task();
    DecodingOptions options;
    options.maxWindowSeek = c.maxWindowSeek;
    options.clipTimestamps = c.clipTimestamps;
    options.windowClipTime = static_cast<float>(c.windowClipTime);
    const auto audio = audioOf({{0.5f, 65 * kRate}});
    task->run(audio, options, nullptr);
    EXPECT_EQ(fixture.frontEnd.windowsEncoded(), c.windows) << c.name;
  }
}

TEST(TranscribeTask, FallbacksAreCounted) {
  // Nothing is ever likely enough: every attempt asks for another.
  const auto unsure = [](const DecoderStepView&, std::span<float>) {};
  struct Case {
    std::int64_t fallbackCount;
    double attempts;
  };
  for (const Case& c : {Case{5, 6}, Case{0, 1}, Case{-3, 1}}) {
    TaskFixture fixture(unsure);
    const auto task = fixture.task();
    DecodingOptions options;
    options.temperatureFallbackCount = c.fallbackCount;
    const auto audio = audioOf({{0.5f, kRate}});
    const auto result = task->run(audio, options, nullptr);
    EXPECT_EQ(result->timings().totalDecodingFallbacks, c.attempts) << c.fallbackCount;
  }
}

TEST(TranscribeTask, DetectsTheLanguageWhenAskedTo) {
  TaskFixture fixture;
  const auto task = fixture.task();
  DecodingOptions options;
  options.detectLanguage = true;
  const auto audio = audioOf({{0.5f, kRate}});
  const auto result = task->run(audio, options, nullptr);
  EXPECT_EQ(result->language(), "de");
  EXPECT_EQ(result->text(), "hello world");
  EXPECT_EQ(fixture.prefill.lastLanguage(), Tok::kGerman);
}

TEST(TranscribeTask, WordTimingsRefineTheSegments) {
  TaskFixture fixture;
  const auto task = fixture.task();
  DecodingOptions options;
  options.wordTimestamps = true;
  const auto audio = audioOf({{0.5f, 3 * kRate}});
  const auto result = task->run(audio, options, nullptr);
  const auto segments = result->segments();
  ASSERT_EQ(segments.size(), 1u);
  ASSERT_TRUE(segments[0].words.has_value());
  ASSERT_EQ(segments[0].words->size(), 2u);
  EXPECT_EQ((*segments[0].words)[0].word, " hello");
  EXPECT_EQ((*segments[0].words)[1].word, " world");
  EXPECT_GT(segments[0].end, segments[0].start);
  EXPECT_EQ(result->timings().totalTimestampAlignmentRuns, 1);
}

TEST(TranscribeTask, ACancelledRunGivesNoResult) {
  TaskFixture fixture;
  const auto task = fixture.task();
  std::stop_source stopped;
  stopped.request_stop();
  const auto audio = audioOf({{0.5f, kRate}});
  EXPECT_THROW(task->run(audio, std::nullopt, nullptr, stopped.get_token()),
               platform::CancellationError);
  EXPECT_EQ(fixture.frontEnd.windowsEncoded(), 0);
}

}  // namespace
}  // namespace transcribe_task_test
