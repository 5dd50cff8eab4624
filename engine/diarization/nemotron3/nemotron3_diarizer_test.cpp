#include "engine/diarization/nemotron3/nemotron3_diarizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/diarization/nemotron3/nemotron3_error.h"
#include "engine/diarization/nemotron3/testing/small_nemotron3.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"

namespace corvane::nemotron3_diarizer_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::testing::ScriptedModel;
using testing::smallNemotron3Config;

const fs::path kDiarizerUrl = "/scripted/nemotron3_diarizer.mlmodelc";

std::vector<float> toneAt(double seconds, double frequency, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.002f);
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double value =
        frequency > 0 ? 0.5 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 16000) : 0;
    samples[i] = static_cast<float>(value) + noise(random);
  }
  return samples;
}

std::vector<float> conversation() {
  std::vector<float> all;
  for (const auto& part : {toneAt(0.4, 0, 1), toneAt(0.9, 200, 2), toneAt(0.3, 0, 3),
                           toneAt(0.8, 5000, 4), toneAt(0.37, 0, 5)}) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Speaker 0 is the low voice, speaker 1 the high one: a half of the bands well above the floor
// in a packed frame's embedding. Calls from `failingFrom` on fail.
struct ToneSlots {
  std::optional<int> failingFrom;
  int calls = 0;

  std::vector<float> operator()(const testing::Nemotron3ScriptedStep& step) {
    if (failingFrom && calls++ >= *failingFrom) {
      throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::generic, "scripted failure");
    }
    std::vector<float> rows = step.cache;
    rows.insert(rows.end(), step.chunkEmbeddings.begin(), step.chunkEmbeddings.end());
    std::vector<float> probabilities(14 * 2, 0.0f);
    for (std::size_t frame = 0; frame < rows.size() / 16 && frame < 14; ++frame) {
      const float low = rows[frame * 16];
      const float high = rows[frame * 16 + 8];
      probabilities[frame * 2] = low > -3.0f && low > high ? 0.9f : 0.1f;
      probabilities[frame * 2 + 1] = high > -3.0f && high >= low ? 0.9f : 0.1f;
    }
    return probabilities;
  }
};

class Nemotron3DiarizerTest : public ::testing::Test {
 protected:
  Nemotron3DiarizerTest()
      : scripted_(kDiarizerUrl, testing::nemotron3ModelDescription(smallNemotron3Config()),
                  testing::scriptedNemotron3(smallNemotron3Config(),
                                             [this](const auto& step) { return slots_(step); })) {}

  Nemotron3Diarizer diarizer() const {
    return Nemotron3Diarizer(smallNemotron3Config(),
                             Nemotron3Models(smallNemotron3Config(), MLModel::load(kDiarizerUrl),
                                             std::vector<float>(16, -20.0f), std::nullopt, 0.0));
  }

  ToneSlots slots_;
  ScriptedModel scripted_;
};

std::vector<float> joinedProbabilities(const std::vector<Nemotron3ChunkResult>& results,
                                       std::int64_t& frames) {
  std::vector<float> all;
  for (const auto& result : results) {
    all.insert(all.end(), result.probabilities.begin(), result.probabilities.end());
    frames += result.frameCount;
  }
  return all;
}

TEST_F(Nemotron3DiarizerTest, StreamedPiecesGiveTheWholeRecordingsFrames) {
  const auto audio = conversation();
  auto whole = diarizer();
  const auto expected = whole.processComplete(audio);
  const std::int64_t melFrames = (static_cast<std::int64_t>(audio.size()) + 112) / 160 + 1;
  EXPECT_EQ(expected.frameCount, melFrames);
  EXPECT_EQ(whole.lastProfile().chunkCount, (melFrames + 5) / 6);
  EXPECT_EQ(whole.lastProfile().skippedChunks, 0);

  const auto turns = Nemotron3Diarizer::segments(expected.probabilities, expected.frameCount, 2,
                                                 0.5f, 0.01f, 0.2f);
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].speakerIndex, 0);
  EXPECT_NEAR(turns[0].startSeconds, 0.4, 0.05);
  EXPECT_NEAR(turns[0].endSeconds, 1.3, 0.05);
  EXPECT_EQ(turns[1].speakerIndex, 1);
  EXPECT_NEAR(turns[1].startSeconds, 1.6, 0.05);

  for (const std::size_t piece : {1u, 160u, 333u, 16000u}) {
    SCOPED_TRACE(piece);
    auto streaming = diarizer();
    std::vector<Nemotron3ChunkResult> results;
    for (std::size_t start = 0; start < audio.size(); start += piece) {
      streaming.appendAudio(std::span(audio).subspan(start, std::min(piece, audio.size() - start)));
      auto some = streaming.processBufferedAudio();
      results.insert(results.end(), some.begin(), some.end());
    }
    auto last = streaming.finishStream();
    results.insert(results.end(), last.begin(), last.end());
    std::int64_t frames = 0;
    EXPECT_EQ(joinedProbabilities(results, frames), expected.probabilities);
    EXPECT_EQ(frames, melFrames);
    EXPECT_EQ(streaming.streamedFrameCount(), melFrames);
    EXPECT_TRUE(streaming.finishStream().empty());
    EXPECT_THROW(streaming.appendAudio(audio), Nemotron3Error);

    // The same pieces into one result the caller keeps, as a live caller does.
    auto keeping = diarizer();
    Nemotron3ChunkResult kept;
    std::vector<float> keptProbabilities;
    std::int64_t keptFrames = 0;
    const auto take = [&](bool ran) {
      if (!ran) return;
      EXPECT_EQ(kept.numSpeakers, 2);
      ASSERT_EQ(kept.probabilities.size(), static_cast<std::size_t>(kept.frameCount * 2));
      keptProbabilities.insert(keptProbabilities.end(), kept.probabilities.begin(),
                               kept.probabilities.end());
      keptFrames += kept.frameCount;
    };
    for (std::size_t start = 0; start < audio.size(); start += piece) {
      keeping.appendAudio(std::span(audio).subspan(start, std::min(piece, audio.size() - start)));
      take(keeping.processBufferedAudio(kept));
    }
    take(keeping.finishStream(kept));
    EXPECT_EQ(keptProbabilities, expected.probabilities);
    EXPECT_EQ(keptFrames, melFrames);
    EXPECT_FALSE(keeping.finishStream(kept));
  }
}

TEST_F(Nemotron3DiarizerTest, AStreamShorterThanAChunkComesOutWhenFinished) {
  auto streaming = diarizer();
  streaming.appendAudio(toneAt(0.05, 200, 1));
  EXPECT_TRUE(streaming.processBufferedAudio().empty());
  const auto results = streaming.finishStream();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].frameCount, (800 + 112) / 160 + 1);
  EXPECT_EQ(results[0].probabilities.size(), static_cast<std::size_t>(6 * 2));

  streaming.reset();
  EXPECT_EQ(streaming.streamedFrameCount(), 0);
  streaming.appendAudio(toneAt(0.05, 200, 1));
  EXPECT_EQ(streaming.finishStream(), results);
}

TEST_F(Nemotron3DiarizerTest, ChunksTheSpeechMaskCallsSilentGiveZerosWithoutTheModel) {
  const auto audio = conversation();
  const std::int64_t melFrames = (static_cast<std::int64_t>(audio.size()) + 112) / 160 + 1;
  const std::int64_t chunks = (melFrames + 5) / 6;
  auto silent = diarizer();
  const auto none = silent.processComplete(audio, std::vector<bool>(melFrames, false));
  EXPECT_EQ(none.frameCount, melFrames);
  EXPECT_EQ(none.probabilities, std::vector<float>(static_cast<std::size_t>(melFrames * 2), 0.0f));
  EXPECT_EQ(silent.lastProfile().chunkCount, 0);
  EXPECT_EQ(silent.lastProfile().skippedChunks, chunks);
  EXPECT_EQ(scripted_.predictionCount(), 0);

  // A mask covering the first 60 frames: only the chunks whose core it reaches run.
  std::vector<bool> start(60, true);
  auto partial = diarizer();
  const auto some = partial.processComplete(audio, start);
  EXPECT_EQ(some.frameCount, melFrames);
  EXPECT_EQ(partial.lastProfile().chunkCount, 10);
  EXPECT_EQ(partial.lastProfile().skippedChunks, chunks - 10);
}

TEST_F(Nemotron3DiarizerTest, AFailedChunkHandsBackTheChunksBeforeItAndFailsTheNextCall) {
  auto streaming = diarizer();
  slots_.failingFrom = 3;
  streaming.appendAudio(conversation());
  const auto results = streaming.processBufferedAudio();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(streaming.streamedFrameCount(), 3 * 6);
  EXPECT_THROW(streaming.processBufferedAudio(), platform::ml::MLModelError);
  slots_.failingFrom.reset();
  const auto more = streaming.processBufferedAudio();
  EXPECT_FALSE(more.empty());
  // The failed chunk's frames are missing; nothing else is.
  std::int64_t frames = 0;
  joinedProbabilities(more, frames);
  EXPECT_EQ(streaming.streamedFrameCount(), 3 * 6 + frames);

  // The same into a kept result: the failing call leaves it as the chunks before left it.
  auto keeping = diarizer();
  slots_.calls = 0;
  slots_.failingFrom = 3;
  keeping.appendAudio(conversation());
  Nemotron3ChunkResult kept;
  ASSERT_TRUE(keeping.processBufferedAudio(kept));
  EXPECT_EQ(kept.frameCount, 3 * 6);
  const Nemotron3ChunkResult beforeFailure = kept;
  EXPECT_THROW(keeping.processBufferedAudio(kept), platform::ml::MLModelError);
  EXPECT_EQ(kept, beforeFailure);
  slots_.failingFrom.reset();
  ASSERT_TRUE(keeping.processBufferedAudio(kept));
  EXPECT_EQ(kept.frameCount, frames);
  EXPECT_EQ(keeping.streamedFrameCount(), 3 * 6 + frames);
}

TEST_F(Nemotron3DiarizerTest, AStepOfTheCallersOwnLeavesTheStreamCountAlone) {
  auto streaming = diarizer();
  const auto config = smallNemotron3Config();
  const std::vector<float> features(static_cast<std::size_t>(config.chunkMelFrames() * 16), -5.0f);
  const auto result = streaming.step(features, 8, 0, 2);
  EXPECT_EQ(result.frameCount, 3 * 2);
  EXPECT_EQ(result.numSpeakers, 2);
  EXPECT_EQ(streaming.streamedFrameCount(), 0);
}

TEST(Nemotron3SegmentsTest, TurnsFromProbabilities) {
  // Two speakers over 6 frames of 0.1 s.
  const std::vector<float> probabilities{0.6f, 0.6f, 0.5f, 0.7f, 0.9f, 0.7f,
                                         0.9f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f};
  const auto turns = Nemotron3Diarizer::segments(probabilities, 6, 2, 0.5f, 0.1f, 0.1f);
  // A value at the threshold is silence; a turn of exactly the minimum stays; one still open at
  // the end ends with the last frame; turns starting together keep speaker order.
  const std::vector<Nemotron3Segment> expected{
      {0, 0.0f, 0.1f}, {1, 0.0f, 0.3f * 1.0f}, {0, 0.2f, 0.4f}, {0, 0.5f, 0.6f}, {1, 0.5f, 0.6f}};
  ASSERT_EQ(turns.size(), expected.size());
  for (std::size_t i = 0; i < turns.size(); ++i) {
    EXPECT_EQ(turns[i].speakerIndex, expected[i].speakerIndex) << i;
    EXPECT_FLOAT_EQ(turns[i].startSeconds, expected[i].startSeconds) << i;
    EXPECT_FLOAT_EQ(turns[i].endSeconds, expected[i].endSeconds) << i;
  }
  EXPECT_EQ(Nemotron3Diarizer::segments(probabilities, 6, 2, 0.5f, 0.1f, 0.25f).size(), 1u);
}

TEST(Nemotron3DiarizerOnnxTest, ATinyModelRunsAWholeRecordingAndAStream) {
  const auto config = smallNemotron3Config();
  Nemotron3Diarizer diarizer(
      config, Nemotron3Models::load(config, fs::path(SAYL_NEMOTRON3_TEST_MODELS) / "flat",
                                    platform::ml::MLComputeUnits::cpuOnly));
  const auto audio = conversation();
  const auto whole = diarizer.processComplete(audio);
  EXPECT_EQ(whole.frameCount, (static_cast<std::int64_t>(audio.size()) + 112) / 160 + 1);
  diarizer.reset();
  diarizer.appendAudio(audio);
  std::int64_t frames = 0;
  auto streamed = joinedProbabilities(diarizer.processBufferedAudio(), frames);
  const auto rest = joinedProbabilities(diarizer.finishStream(), frames);
  streamed.insert(streamed.end(), rest.begin(), rest.end());
  EXPECT_EQ(frames, whole.frameCount);
  ASSERT_EQ(streamed.size(), whole.probabilities.size());
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    ASSERT_NEAR(streamed[i], whole.probabilities[i], 1e-5) << i;
  }
}

}  // namespace
}  // namespace corvane::nemotron3_diarizer_test
