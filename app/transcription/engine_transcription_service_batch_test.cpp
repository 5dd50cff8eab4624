#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/transcription/max_model_language.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {
namespace {

using testing::EngineLatch;
using BatchTest = testing::ServiceTest;

TEST_F(BatchTest, WithoutAModelNothingStarts) {
  const auto outcome = run(service().transcribeFile(recording(1600), {}));

  const auto error = transcriptionErrorOf(outcome);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), TranscriptionErrorKind::noModelLoaded);
  EXPECT_STREQ(error->what(), "No transcription model loaded");
  EXPECT_EQ(state().batchGeneration, 0u);
}

TEST_F(BatchTest, BatchesRunOneAfterAnother) {
  load(parakeetV2);
  fakes.parakeet().transcribeLatch = std::make_shared<EngineLatch>();
  auto first = start(service().transcribeFile(recording(1600, 0.1f, "first.wav"), {}));
  auto second = start(service().transcribeFile(recording(1600, 0.1f, "second.wav"), {}));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().transcribeLatch->waiting() == 1; }));
  settleService();
  EXPECT_EQ(fakes.callsStartingWith("parakeet.transcribeFile"),
            std::vector<std::string>{"parakeet.transcribeFile first.wav layers=2"});
  EXPECT_TRUE(state().batchRunning);

  fakes.parakeet().transcribeLatch->open();
  ASSERT_TRUE(eventually([&] { return first->isSet() && second->isSet(); }));
  EXPECT_EQ(first->get().text, "parakeet text");
  EXPECT_EQ(second->get().text, "parakeet text");
  EXPECT_EQ(fakes.callsStartingWith("parakeet.transcribeFile"),
            (std::vector<std::string>{"parakeet.transcribeFile first.wav layers=2",
                                      "parakeet.transcribeFile second.wav layers=2"}));
  const auto after = state();
  EXPECT_FALSE(after.batchRunning);
  EXPECT_EQ(after.batchGeneration, 2u);
}

struct CancelCase {
  const char* name;
  TranscriptionModel model;
  std::uint32_t frames;
  // The engine call a chunk of the transcription makes, and the latch that holds it.
  const char* chunkCall;
  std::shared_ptr<EngineLatch>& (*latch)(testing::FakeSpeechEngines&);
  // The held call ends on the stop itself; otherwise it runs to its end, and the next chunk never
  // begins.
  bool callSeesTheStop;

  friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class CancelledBatchTest : public testing::ServiceTest,
                           public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledBatchTest, StopsAtItsNextChunkAndTheNextRequestRuns) {
  const auto& c = GetParam();
  if (c.model.provider == TranscriptionProvider::larkspur) {
    load(c.model, folder / "whisper");
  } else {
    load(c.model);
  }
  const auto latch = std::make_shared<EngineLatch>();
  c.latch(fakes) = latch;
  fakes.clearCalls();
  std::stop_source caller;

  auto first =
      start(service().transcribeFile(recording(c.frames, 0.1f, "first.wav"), caller.get_token()));
  ASSERT_TRUE(eventually([&] { return latch->waiting() == 1; }));
  caller.request_stop();
  if (!c.callSeesTheStop) latch->open();
  ASSERT_TRUE(eventually([&] { return first->isSet(); }));

  EXPECT_TRUE(wasCancelled(*first));
  EXPECT_EQ(fakes.callsStartingWith(c.chunkCall).size(), 1u) << "only the chunk under way";
  EXPECT_FALSE(state().batchRunning);
  latch->open();
  const auto next =
      run(service().transcribeFile(recording(c.frames, 0.1f, "second.wav"), caller.get_token()));
  EXPECT_TRUE(wasCancelled(next)) << "a cancelled caller starts nothing";
  EXPECT_EQ(fakes.callsStartingWith(c.chunkCall).size(), 1u);
  EXPECT_NO_THROW(value(service().transcribeFile(recording(c.frames, 0.1f, "third.wav"), {})));
  EXPECT_GT(fakes.callsStartingWith(c.chunkCall).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, CancelledBatchTest,
    ::testing::Values(
        CancelCase{"Parakeet",
                   {"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane},
                   1600,
                   "parakeet.transcribeFile",
                   [](testing::FakeSpeechEngines& f) -> std::shared_ptr<EngineLatch>& {
                     return f.parakeet().transcribeLatch;
                   },
                   true},
        CancelCase{"Whisper",
                   {"openai_whisper-base", TranscriptionProvider::larkspur},
                   1600,
                   "whisper.transcribeFile",
                   [](testing::FakeSpeechEngines& f) -> std::shared_ptr<EngineLatch>& {
                     return f.whisper().transcribeLatch;
                   },
                   true},
        // Three pieces of 20, 20 and 5 s.
        CancelCase{"CoherePieces",
                   {"cohere-transcribe", TranscriptionProvider::corvane},
                   16000 * 45,
                   "cohere.transcribeSegment",
                   [](testing::FakeSpeechEngines& f) -> std::shared_ptr<EngineLatch>& {
                     return f.cohere().decodeLatch;
                   },
                   false},
        // Three reads of 4096 frames.
        CancelCase{"LiveEngineReads",
                   {"nemotron-streaming-en", TranscriptionProvider::corvane},
                   3 * 4096,
                   "nemotron.processAudio",
                   [](testing::FakeSpeechEngines& f) -> std::shared_ptr<EngineLatch>& {
                     return f.streaming().appendLatch;
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The watchdog that abandons a dictation cancels it while it still waits its turn.
TEST_F(BatchTest, ACallerCancelledWhileWaitingForTheBatchBeforeItStartsNothing) {
  load(parakeetV2);
  fakes.parakeet().transcribeLatch = std::make_shared<EngineLatch>();
  auto running = start(service().transcribeFile(recording(1600, 0.1f, "running.wav"), {}));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().transcribeLatch->waiting() == 1; }));
  std::stop_source caller;
  auto waiting =
      start(service().transcribeFile(recording(1600, 0.1f, "waiting.wav"), caller.get_token()));
  caller.request_stop();
  fakes.parakeet().transcribeLatch->open();
  ASSERT_TRUE(eventually([&] { return running->isSet() && waiting->isSet(); }));

  EXPECT_EQ(running->get().text, "parakeet text");
  EXPECT_TRUE(wasCancelled(*waiting));
  EXPECT_EQ(fakes.callsStartingWith("parakeet.transcribeFile"),
            std::vector<std::string>{"parakeet.transcribeFile running.wav layers=2"});
  EXPECT_EQ(state().batchGeneration, 1u);
}

TEST_F(BatchTest, AFailedBatchEndsAndTheNextRuns) {
  load(parakeetV2);
  fakes.parakeet().failTranscribe = true;
  EXPECT_EQ(errorText(run(service().transcribeFile(recording(1600), {}))),
            "parakeet.transcribeFile failed");
  EXPECT_FALSE(state().batchRunning);
  fakes.parakeet().failTranscribe = false;
  EXPECT_EQ(value(service().transcribeFile(recording(1600), {})).text, "parakeet text");
}

// The recording's name held something else by the time it was transcribed: a link to another
// file, a pipe nobody writes to (which once held the dictation for good), another user's file.
// That dictation fails at once and says why; the next recording is transcribed.
TEST_F(BatchTest, WhatWasPutInTheRecordingsPlaceFailsThatDictationAndTheNextRuns) {
  load(parakeetV2);
  const struct {
    const char* name;
    const char* refusal;
    bool needsRoot;
    void (*put)(const std::filesystem::path& at, const std::filesystem::path& other);
  } cases[] = {
      {"a link", "a link, not the file itself", false,
       [](const auto& at, const auto& other) { std::filesystem::create_symlink(other, at); }},
      {"a pipe", "not a regular file", false,
       [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"another user's file", "owned by another user", true,
       [](const auto& at, const auto& other) {
         std::filesystem::copy_file(other, at);
         ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;
    const std::filesystem::path swapped = recording(1600, 0.1f, "swapped.wav");
    const std::filesystem::path other = recording(1600, 0.1f, "other.wav");
    std::filesystem::remove(swapped);
    c.put(swapped, other);
    EXPECT_EQ(
        errorText(run(service().transcribeFile(swapped, {}))),
        "Transcription failed: Could not open audio file " + swapped.string() + ": " + c.refusal)
        << c.name;
    EXPECT_FALSE(state().batchRunning) << c.name;
    EXPECT_EQ(value(service().transcribeFile(recording(1600), {})).text, "parakeet text") << c.name;
    std::filesystem::remove(swapped);
  }
}

struct ParakeetTextCase {
  const char* name;
  std::string engineText;
  std::string expected;
};

class ParakeetTextTest : public testing::ServiceTest,
                         public ::testing::WithParamInterface<ParakeetTextCase> {};

TEST_P(ParakeetTextTest, SpecialTokensAndOnlyThemAreCleaned) {
  fakes.parakeet().transcript = GetParam().engineText;
  load(parakeetV2);
  const auto result = value(service().transcribeFile(recording(1600), {}));
  EXPECT_EQ(result.text, GetParam().expected);
  EXPECT_TRUE(result.segments.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParakeetTextTest,
    ::testing::Values(ParakeetTextCase{"Plain", " hello world\t", " hello world\t"},
                      ParakeetTextCase{"Tokens", " hello <unk> <pad>, world <|en|>\t",
                                       "hello, world"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, ParakeetResultsTakeTheHintsLanguage) {
  localeLanguage = "fr";
  load(parakeetV2);
  EXPECT_EQ(value(service().transcribeFile(recording(1600), {})).language, "en");
  load(parakeetV3);
  EXPECT_EQ(value(service().transcribeFile(recording(1600), {})).language, "fr");
}

struct ReadCase {
  const char* name;
  std::uint32_t frames;
  std::vector<std::string> appends;
};

class LiveFileReadTest : public testing::ServiceTest,
                         public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LiveFileReadTest, TheFileIsHandedOverInReadsOf4096Frames) {
  load(nemotron);
  fakes.clearCalls();
  const auto result = value(service().transcribeFile(recording(GetParam().frames), {}));

  EXPECT_EQ(fakes.callsStartingWith("nemotron.processAudio"), GetParam().appends);
  EXPECT_EQ(result.text, "final text");
  EXPECT_EQ(result.language, "en");
  // The recognizer ends reset, before and after.
  EXPECT_EQ(fakes.callsStartingWith("nemotron.reset").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LiveFileReadTest,
    ::testing::Values(ReadCase{"ExactMultiple",
                               8192,
                               {"nemotron.processAudio 4096", "nemotron.processAudio 4096"}},
                      ReadCase{"ShortLastRead",
                               8292,
                               {"nemotron.processAudio 4096", "nemotron.processAudio 4096",
                                "nemotron.processAudio 100"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, AMultilingualLiveBatchRecordsTheDetectedLanguage) {
  fakes.streaming().detectedLanguage = "pt-BR";
  load(multilingual);
  const auto result = value(service().transcribeFile(recording(4096), {}));
  EXPECT_EQ(result.language, "pt");
  EXPECT_EQ(hint.language(), "pt");
}

TEST_F(BatchTest, AUnifiedRecognizerRestartsInALongPauseAndKeepsTheEarlierText) {
  // Text only in the first second; the final text covers what came after the restart.
  fakes.streaming().partialText = [](double fed) -> std::optional<std::string> {
    if (fed <= 1.0) return "hello world";
    return std::nullopt;
  };
  fakes.streaming().finalText = [](double) { return std::string("and more"); };
  load(unified);
  fakes.clearCalls();

  const auto result = value(service().transcribeFile(recording(16000 * 8), {}));

  EXPECT_EQ(result.text, "hello world and more");
  // One replay of the last 1.5 s after each restart.
  EXPECT_FALSE(fakes.callsStartingWith("unified.appendAudio 24000").empty());
  EXPECT_GE(fakes.callsStartingWith("unified.reset").size(), 3u);
}

TEST_F(BatchTest, ABatchClosesTheOpenLiveSessionFirst) {
  load(unified);
  auto handle = value(service().openLiveSession(std::nullopt, {}));
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), 1600);
  buffer->setFrameLength(1600);
  perform(service().feedLiveAudio(LivePCMChunk{buffer}));
  fakes.clearCalls();

  const auto result = value(service().transcribeFile(recording(4096), {}));

  EXPECT_EQ(result.text, "final text");
  EXPECT_TRUE(handle.updates.isDrained());
  EXPECT_FALSE(value(service().liveSessionActive()));
  const auto calls = fakes.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "unified.finish");
  EXPECT_EQ(fakes.callsStartingWith("unified.appendAudio 4096").size(), 1u);
}

struct CohereSplitCase {
  const char* name;
  int seconds;
  // Token ids that a piece of more than `longPieceSamples` decodes to; shorter ones give 5.
  int longPieceIds;
  std::size_t longPieceSamples;
  int promptLength;
  std::vector<std::size_t> decodedSeconds;
  std::string text;
};

class CohereSplitTest : public testing::ServiceTest,
                        public ::testing::WithParamInterface<CohereSplitCase> {
 protected:
  // Fading audio: the quietest moment before each limit is right at it, so pieces come out at
  // nearly the full limit.
  std::filesystem::path fadingRecording(std::uint32_t frames) {
    const auto path = folder / "fading.wav";
    platform::audio::AudioFileWriter writer(path, {}, true);
    auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(0)[i] = 1.0f - static_cast<float>(i) / static_cast<float>(frames);
    }
    writer.write(*buffer);
    writer.close();
    return path;
  }
};

TEST_P(CohereSplitTest, LongAudioIsCutIntoPiecesAndCutOffPiecesAgainInHalves) {
  const auto& c = GetParam();
  fakes.cohere().promptLength = c.promptLength;
  fakes.cohere().decode = [c](std::size_t samples) {
    const int ids = samples > c.longPieceSamples ? c.longPieceIds : 5;
    return CohereSegmentResult{" p" + std::to_string((samples + 8000) / 16000) + "\n",
                               std::vector<int>(static_cast<std::size_t>(ids), 9)};
  };
  load(cohere);
  const auto result = value(
      service().transcribeFile(fadingRecording(16000 * static_cast<std::uint32_t>(c.seconds)), {}));

  std::vector<std::size_t> seconds;
  for (const std::size_t samples : fakes.coherePieces())
    seconds.push_back((samples + 8000) / 16000);
  EXPECT_EQ(seconds, c.decodedSeconds);
  EXPECT_EQ(result.text, c.text);
  EXPECT_EQ(result.language, "en");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, CohereSplitTest,
    ::testing::Values(
        CohereSplitCase{"TwentySecondsIsOnePiece", 20, 5, 0, 10, {20}, "p20"},
        CohereSplitCase{"FortyFiveSecondsIsThreePieces", 45, 5, 0, 10, {20, 20, 5}, "p20 p20 p5"},
        // 99 ids (108 + 1 - a prompt of 10) mean the decode was cut off; 5 s pieces are final.
        // Cutting the 20 s piece at 10 s twice leaves a 20 ms tail of its own.
        CohereSplitCase{"CutOffPiecesAreDecodedInHalves",
                        20,
                        99,
                        16000 * 5,
                        10,
                        {20, 10, 5, 5, 10, 5, 5, 0},
                        "p5 p5 p5 p5 p0"},
        CohereSplitCase{"NinetyEightIdsAreNotCutOff", 20, 98, 0, 10, {20}, "p20"},
        CohereSplitCase{"TheBoundFollowsThePromptLength",
                        20,
                        97,
                        16000 * 15,
                        12,
                        {20, 10, 10, 0},
                        "p10 p10 p0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, CohereSkipsEmptyPieceTextsAndAsksForTheChosenLanguage) {
  defaults.set(maxModelLanguageKey, std::string("de"));
  int call = 0;
  fakes.cohere().decode = [&call](std::size_t) {
    return CohereSegmentResult{++call == 2 ? std::string(" \n ") : std::string(" text\n"), {1}};
  };
  load(cohere);
  const auto result = value(service().transcribeFile(recording(16000 * 45, 0.0f), {}));

  EXPECT_EQ(result.text, "text text");
  EXPECT_EQ(result.language, "de");
  EXPECT_EQ(hint.language(), "de");
  for (const CohereLanguage language : fakes.cohereLanguages()) {
    EXPECT_EQ(language, CohereLanguage::german);
  }
}

TEST_F(BatchTest, WhisperTranscriptionsUseTheDecodingOptionsAndRecordTheLanguage) {
  fakes.whisper().results = {WhisperTranscription{
      " Bonjour.", {WhisperSegment{" Bonjour.", 0.0f, 1.5f, -0.3f, 1.1f}}, "fr"}};
  load(whisperModel("openai_whisper-base"), folder / "whisper");
  const auto result = value(service().transcribeFile(recording(1600), {}));

  EXPECT_EQ(result.text, " Bonjour.");
  EXPECT_EQ(result.segments, (std::vector<TranscriptionSegment>{{" Bonjour.", 0.0, 1.5}}));
  EXPECT_EQ(result.language, "fr");
  EXPECT_EQ(fakes.whisperOptions().back(), whisperDecodingOptions());
}

}  // namespace
}  // namespace sayl
