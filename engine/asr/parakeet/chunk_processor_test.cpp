#include "engine/asr/parakeet/chunk_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/disk_backed_audio_sample_source.h"
#include "platform/error/error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using testing::DebugLogCapture;
using testing::ScriptedParakeetModels;
using Clock = std::chrono::steady_clock;

constexpr int firstWord = 10;

// One word every `spacing` frames from frame 2 on, ids 10, 11, …; the text they read as.
struct SpokenWords {
  std::vector<float> audio;
  std::string text;
  int count = 0;
};

SpokenWords spokenWords(std::int64_t samples, int spacing = 6) {
  SpokenWords words;
  words.audio.assign(static_cast<std::size_t>(samples), 0.0f);
  const auto frames = static_cast<int>(samples / 1280);
  int lastFrame = 0;
  for (int frame = 2; frame + 3 < frames; frame += spacing) {
    const int id = firstWord + words.count++;
    ScriptedParakeetModels::writeToken(words.audio, frame, id, 1, 0.9f);
    words.text += (words.text.empty() ? "w" : " w") + std::to_string(id);
    lastFrame = frame;
  }
  // A faint breath after the last word, so the speech end does not fall on the word's own frame:
  // the scripted joint hears each frame without context, and the final flush of a last chunk
  // would read a word there again and again.
  const auto breath = static_cast<std::size_t>(lastFrame + 1) * 1280;
  std::fill(words.audio.begin() + static_cast<std::ptrdiff_t>(breath),
            words.audio.begin() + static_cast<std::ptrdiff_t>(breath + 2 * 1280), 0.001f);
  return words;
}

// Wraps a source to watch its reads: the largest one, and a read that fails.
class WatchedSource final : public AudioSampleSource {
 public:
  explicit WatchedSource(std::shared_ptr<const AudioSampleSource> inner)
      : inner_(std::move(inner)) {}

  std::int64_t sampleCount() const override { return inner_->sampleCount(); }
  void copySamples(std::span<float> destination, std::int64_t offset,
                   std::int64_t count) const override {
    {
      const std::lock_guard lock(mutex_);
      largestRead_ = std::max(largestRead_, count);
      if (count >= 200000) chunkReads_.push_back(offset);
      if (failChunkRead_ && count >= 200000 &&
          static_cast<int>(chunkReads_.size()) == *failChunkRead_ + 1) {
        throw std::runtime_error("read failed");
      }
    }
    inner_->copySamples(destination, offset, count);
  }

  void failChunkRead(int index) { failChunkRead_ = index; }
  std::int64_t largestRead() const {
    const std::lock_guard lock(mutex_);
    return largestRead_;
  }
  std::vector<std::int64_t> chunkReads() const {
    const std::lock_guard lock(mutex_);
    return chunkReads_;
  }

 private:
  std::shared_ptr<const AudioSampleSource> inner_;
  std::optional<int> failChunkRead_;
  mutable std::mutex mutex_;
  mutable std::int64_t largestRead_ = 0;
  mutable std::vector<std::int64_t> chunkReads_;
};

ASRConfig configWith(int workers, bool seamGapRepair = true) {
  ASRConfig config;
  config.parallelChunkConcurrency = workers;
  config.seamGapRepair = seamGapRepair;
  return config;
}

ChunkProcessor processorFor(std::shared_ptr<const AudioSampleSource> source) {
  return ChunkProcessor::standard(std::move(source));
}

ChunkProcessor processorFor(std::vector<float> audio) {
  return processorFor(std::make_shared<ArrayAudioSampleSource>(std::move(audio)));
}

TEST(ChunkProcessorTest, AnEmptyRecordingGivesAnEmptyResult) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(configWith(1), scripted.models());
  const ASRResult result =
      processorFor(std::vector<float>{}).process(manager, Clock::now(), {}, std::nullopt);
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(result.tokenTimings, std::vector<TokenTiming>{});
  EXPECT_FLOAT_EQ(result.confidence, 0.1f);
  EXPECT_EQ(result.duration, 0.0);
  EXPECT_EQ(scripted.preprocessorRuns(), 0);
}

TEST(ChunkProcessorTest, WorkerPoolSizeFollowsTheConfigurationAndTheModels) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  const ChunkProcessor processor = processorFor(std::vector<float>{});
  struct Case {
    int size;
    bool installed;
    std::optional<std::size_t> expectedWorkers;
    std::vector<std::string> expectedLog;
  };
  const Case cases[] = {
      {0, true, std::nullopt, {}},
      {1, true, 1, {}},
      {4, true, 4, {"ChunkProcessor using worker pool of size 4"}},
      {4, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    AsrManager manager(configWith(1),
                       c.installed ? std::optional(scripted.models()) : std::nullopt);
    const DebugLogCapture capture;
    const auto pool = processor.makeWorkerPool(manager, c.size);
    ASSERT_EQ(pool.has_value(), c.expectedWorkers.has_value()) << c.size;
    if (pool) {
      EXPECT_EQ(pool->workers.size(), *c.expectedWorkers);
      EXPECT_EQ(pool->workers.front(), &manager);
    }
    EXPECT_EQ(capture.messages("ChunkProcessor"), c.expectedLog) << c.size;
  }
}

struct EndToEndCase {
  AsrModelVersion version;
  int workers;
};

class ChunkProcessorEndToEndTest : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(ChunkProcessorEndToEndTest, EveryWordOfAMinuteComesOutOnceInOrder) {
  const ScriptedParakeetModels scripted(GetParam().version);
  AsrManager manager(configWith(GetParam().workers), scripted.models());
  const SpokenWords words = spokenWords(960000);
  std::vector<double> progress;
  const ASRResult result =
      processorFor(words.audio)
          .process(
              manager, Clock::now(), [&](double fraction) { progress.push_back(fraction); },
              std::nullopt);
  EXPECT_EQ(result.text, words.text);
  ASSERT_TRUE(result.tokenTimings.has_value());
  EXPECT_EQ(result.tokenTimings->size(), static_cast<std::size_t>(words.count));
  EXPECT_DOUBLE_EQ(result.duration, 60.0);
  EXPECT_NEAR(result.confidence, 0.9f, 1e-4);
  EXPECT_GE(result.processingTime, 0.0);
  // Once per chunk but the last, rising, below 1.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.front(), 0.0);
  EXPECT_LT(progress.back(), 1.0);
  EXPECT_EQ(static_cast<int>(progress.size()) + 1, scripted.preprocessorRuns());
}

INSTANTIATE_TEST_SUITE_P(VersionsAndPools, ChunkProcessorEndToEndTest,
                         ::testing::Values(EndToEndCase{AsrModelVersion::v2, 1},
                                           EndToEndCase{AsrModelVersion::v2, 4},
                                           EndToEndCase{AsrModelVersion::v3, 1},
                                           EndToEndCase{AsrModelVersion::v3, 3},
                                           EndToEndCase{AsrModelVersion::tdtCtc110m, 2},
                                           EndToEndCase{AsrModelVersion::tdtJa, 2}));

TEST(ChunkProcessorTest, ARecordingThatFitsOneChunkIsDecodedOnceWithoutProgress) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(configWith(4), scripted.models());
  const SpokenWords words = spokenWords(230000);
  int progressCalls = 0;
  const ASRResult result =
      processorFor(words.audio)
          .process(
              manager, Clock::now(), [&](double) { ++progressCalls; }, std::nullopt);
  EXPECT_EQ(result.text, words.text);
  EXPECT_EQ(scripted.preprocessorRuns(), 1);
  EXPECT_EQ(progressCalls, 0);
}

TEST(ChunkProcessorTest, ChunksFinishingOutOfOrderAreJoinedInChunkOrder) {
  // The first chunk (238080 samples without mel context) is held back until the others are done.
  std::atomic<int> heldBack{0};
  ScriptedParakeetModels::Options options;
  options.preprocessorHearsNothing = [&](int audioLength, int) {
    if (audioLength == 238080) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ++heldBack;
    }
    return false;
  };
  const ScriptedParakeetModels scripted(AsrModelVersion::v2, options);
  AsrManager manager(configWith(3), scripted.models());
  const SpokenWords words = spokenWords(600000);
  const ASRResult result =
      processorFor(words.audio).process(manager, Clock::now(), {}, std::nullopt);
  EXPECT_EQ(heldBack.load(), 1);
  EXPECT_EQ(result.text, words.text);
}

TEST(ChunkProcessorTest, OneWorkerDecodesStrictlyOneChunkAfterAnother) {
  std::mutex mutex;
  std::vector<std::string> events;
  ScriptedParakeetModels::Options options;
  options.preprocessorHearsNothing = [&](int, int) {
    const std::lock_guard lock(mutex);
    events.push_back("decode");
    return false;
  };
  const ScriptedParakeetModels scripted(AsrModelVersion::v2, options);
  AsrManager manager(configWith(1, false), scripted.models());

  class EventSource final : public AudioSampleSource {
   public:
    EventSource(std::vector<float> samples, std::mutex& mutex, std::vector<std::string>& events)
        : inner_(std::move(samples)), mutex_(mutex), events_(events) {}
    std::int64_t sampleCount() const override { return inner_.sampleCount(); }
    void copySamples(std::span<float> destination, std::int64_t offset,
                     std::int64_t count) const override {
      {
        const std::lock_guard lock(mutex_);
        events_.push_back("read");
      }
      inner_.copySamples(destination, offset, count);
    }

   private:
    ArrayAudioSampleSource inner_;
    std::mutex& mutex_;
    std::vector<std::string>& events_;
  };
  auto source = std::make_shared<EventSource>(spokenWords(700000).audio, mutex, events);
  processorFor(source).process(manager, Clock::now(), {}, std::nullopt);
  EXPECT_EQ(events, (std::vector<std::string>{"read", "decode", "read", "decode", "read", "decode",
                                              "read", "decode"}));
}

TEST(ChunkProcessorTest, WithoutModelsTheFirstChunkFailsNotInitialized) {
  AsrManager manager(configWith(4));
  try {
    processorFor(spokenWords(500000).audio).process(manager, Clock::now(), {}, std::nullopt);
    FAIL() << "expected ASRError";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::notInitialized);
  }
}

TEST(ChunkProcessorTest, AReadErrorCancelsTheChunksInFlightAndIsThrown) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  ScriptedParakeetModels::Options options;
  options.preprocessorHearsNothing = [&](int, int) {
    ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ++finished;
    return false;
  };
  const ScriptedParakeetModels scripted(AsrModelVersion::v2, options);
  AsrManager manager(configWith(4), scripted.models());
  auto source = std::make_shared<WatchedSource>(
      std::make_shared<ArrayAudioSampleSource>(spokenWords(1200000).audio));
  source->failChunkRead(2);
  EXPECT_THROW(processorFor(source).process(manager, Clock::now(), {}, std::nullopt),
               std::runtime_error);
  // Both earlier chunks were running and ended before the call returned; no chunk after the
  // failed read was launched.
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_LE(started.load(), 2);
  EXPECT_EQ(source->chunkReads().size(), 3u);
}

TEST(ChunkProcessorTest, AStopRequestEndsTheCallWithCancellation) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(configWith(2), scripted.models());
  const SpokenWords words = spokenWords(1200000);

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(processorFor(words.audio)
                   .process(manager, Clock::now(), {}, std::nullopt, stopped.get_token()),
               platform::CancellationError);
  EXPECT_EQ(scripted.preprocessorRuns(), 0);

  // A stop from the progress report, while chunks are decoding.
  std::stop_source midway;
  EXPECT_THROW(processorFor(words.audio)
                   .process(
                       manager, Clock::now(), [&](double) { midway.request_stop(); }, std::nullopt,
                       midway.get_token()),
               platform::CancellationError);
}

TEST(ChunkProcessorTest, LongAudioIsReadFromDiskAWindowAtATime) {
  const platform::testing::TemporaryFolder folder;
  const SpokenWords words = spokenWords(16000 * 180, 9);
  const auto file = folder / "samples.raw";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.audio.data()),
             static_cast<std::streamsize>(words.audio.size() * sizeof(float)));
  auto source =
      std::make_shared<WatchedSource>(std::make_shared<DiskBackedAudioSampleSource>(file));
  const ScriptedParakeetModels scripted(AsrModelVersion::v3);
  AsrManager manager(configWith(2), scripted.models());
  const ASRResult result = processorFor(source).process(manager, Clock::now(), {}, std::nullopt);
  EXPECT_EQ(result.text, words.text);
  EXPECT_DOUBLE_EQ(result.duration, 180.0);
  // Never more than one chunk of samples at a time.
  EXPECT_LE(source->largestRead(), 239360);
}

TEST(ChunkDecodeTest, ChunksArePlacedOnTheRecordingsFrames) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(configWith(1), scripted.models());
  const ChunkProcessor processor = processorFor(std::vector<float>{});
  struct Case {
    const char* name;
    std::int64_t samples;
    std::vector<int> tokenFrames;  // frames of the chunk's own samples
    std::int64_t contextSamples;
    std::int64_t globalSampleOffset;
    std::optional<std::int64_t> warmStartFrame;
    std::vector<int> expectedFrames;
    int expectedAudioLength;
  };
  const Case cases[] = {
      {"first chunk", 239360, {0, 5}, 0, 0, std::nullopt, {0, 5}, 239360},
      // The context frame is not decoded; the first decoded frame carries the start frame + 1.
      {"mel context", 239360, {0, 1, 4}, 1280, 206080, std::nullopt, {162, 165}, 239360},
      // Warm-up from frame 155: what the decoder finds before frame 162 is withheld.
      {"warm-up prefix", 239360, {3, 7, 10}, 0, 198400, 162, {162, 165}, 239360},
      {"short last chunk", 50000, {2}, 1280, 1280 * 300, std::nullopt, {302}, 50000},
  };
  for (const Case& c : cases) {
    std::vector<float> samples(static_cast<std::size_t>(c.samples), 0.0f);
    for (const int frame : c.tokenFrames) {
      ScriptedParakeetModels::writeToken(samples, frame, firstWord + frame, 1, 0.9f);
    }
    const auto before = scripted.audioLengths().size();
    const ChunkProcessor::TaskResult result =
        processor.decodeChunk(samples, 2, c.contextSamples, c.globalSampleOffset, true, manager,
                              240000, std::nullopt, c.warmStartFrame, 3, 1);
    EXPECT_EQ(result.index, 3);
    EXPECT_EQ(result.workerIndex, 1);
    std::vector<int> frames;
    for (const ChunkToken& token : result.tokens) frames.push_back(token.timestamp);
    EXPECT_EQ(frames, c.expectedFrames) << c.name;
    ASSERT_EQ(scripted.audioLengths().size(), before + 1) << c.name;
    EXPECT_EQ(scripted.audioLengths().back(), c.expectedAudioLength) << c.name;
  }
}

TEST(ChunkDecodeTest, DecoderListsAreZippedPositionByPosition) {
  ChunkProcessor::DecodedTokens lists{{7, 8, 9}, {10, 11, 12}, {0.5f, 0.6f, 0.7f}, {1, 2, 3}};
  EXPECT_EQ(ChunkProcessor::zipTokens(lists),
            (std::vector<ChunkToken>{{7, 10, 0.5f, 1}, {8, 11, 0.6f, 2}, {9, 12, 0.7f, 3}}));
  // Durations alone out of step become zeros.
  lists.durations.pop_back();
  EXPECT_EQ(ChunkProcessor::zipTokens(lists),
            (std::vector<ChunkToken>{{7, 10, 0.5f, 0}, {8, 11, 0.6f, 0}, {9, 12, 0.7f, 0}}));
  // Ids, frames and confidences that disagree give nothing.
  lists.confidences.pop_back();
  EXPECT_EQ(ChunkProcessor::zipTokens(lists), std::nullopt);
  lists = {{7}, {}, {0.5f}, {1}};
  EXPECT_EQ(ChunkProcessor::zipTokens(lists), std::nullopt);
}

TEST(ChunkDecodeTest, AnEmptyChunkIsNotDecoded) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v3);
  AsrManager manager(configWith(1), scripted.models());
  const auto result =
      processorFor(std::vector<float>{})
          .decodeChunk({}, 2, 0, 0, true, manager, 240000, std::nullopt, std::nullopt, 0, 0);
  EXPECT_TRUE(result.tokens.empty());
  EXPECT_EQ(scripted.preprocessorRuns(), 0);
}

TEST(ChunkDecodeTest, AnEmptyDecodeOfSpeechIsRetriedUnderOtherLengths) {
  // The front end hears nothing unless it is told the whole buffer's length.
  ScriptedParakeetModels::Options options;
  options.preprocessorHearsNothing = [](int audioLength, int sampleCount) {
    return audioLength != sampleCount;
  };
  const ScriptedParakeetModels scripted(AsrModelVersion::v3, options);
  AsrManager manager(configWith(1), scripted.models());
  std::vector<float> samples(239360, 0.0f);
  for (int frame = 4; frame < 180; frame += 8) {
    ScriptedParakeetModels::writeToken(samples, frame, firstWord, 1, 0.9f);
  }
  const DebugLogCapture capture;
  const auto result =
      processorFor(std::vector<float>{})
          .decodeChunk(samples, 2, 0, 0, true, manager, 240000, std::nullopt, std::nullopt, 0, 0);
  EXPECT_EQ(result.tokens.size(), 22u);
  // The first pass, encoderFull rejected, preprocessorFull accepted.
  EXPECT_EQ(scripted.audioLengths(), (std::vector<int>{239360, 239360, 240000}));
  EXPECT_EQ(capture.messages("ASR"),
            (std::vector<std::string>{"Empty decode of 15.0 s of speech recovered with the "
                                      "preprocessorFull length policy (#909): 22 tokens"}));
}

TEST(ChunkSeamRepairOnRecognizerTest, WordsLostInAGapAreDecodedAgain) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(configWith(1), scripted.models());
  std::vector<float> audio(480000, 0.0f);
  for (int frame = 20; frame <= 80; frame += 6) {
    ScriptedParakeetModels::writeToken(audio, frame, firstWord + frame, 1, 0.9f);
  }
  const ChunkProcessor processor = processorFor(audio);
  const ParakeetVocabulary vocabulary = ScriptedParakeetModels::defaultVocabulary();
  // Only the first and last word survived the merge.
  const std::vector<ChunkToken> merged{{firstWord + 20, 20, 0.9f, 1},
                                       {firstWord + 80, 80, 0.9f, 1}};
  const auto repaired = processor.repairSeamGaps(
      merged, manager, 2, 240000, ChunkProcessor::wordBoundaryTokenIds(vocabulary), vocabulary, 1.5,
      processor.estimateSpeechThreshold(), std::nullopt);
  std::vector<int> frames;
  for (const ChunkToken& token : repaired) frames.push_back(token.timestamp);
  EXPECT_EQ(frames, (std::vector<int>{20, 26, 32, 38, 44, 50, 56, 62, 68, 74, 80}));
}

}  // namespace
}  // namespace corvane
