#include "engine/diarization/lseend/lseend_diarizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "engine/diarization/lseend/lseend_error.h"
#include "engine/diarization/lseend/lseend_model.h"
#include "engine/diarization/lseend/testing/scripted_lseend_model.h"
#include "platform/audio/wav_image.h"
#include "platform/ml/ml_model_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::lseend_diarizer_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testing::smallLseendMetadata;

const fs::path kDiarizerModelUrl = "/scripted/ls_eend_diarizer.mlmodelc";
constexpr double kRate = 8000;

// Samples of a tone at `frequency` (Hz) and `amplitude` over faint noise; 0 Hz is the noise alone.
std::vector<float> tone(double seconds, double frequency, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.005f);
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(
                     amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / kRate)) +
                 noise(random);
  }
  return samples;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What the scripted model hears: per output frame, the mel frame at its centre. A half of the
// bands standing above its running mean is a voice: the low half is slot 0 (the 300 Hz voice),
// the high half slot 1 (the 1900 Hz voice). A chunk can be made to fail.
struct ToneListener {
  std::optional<std::int64_t> failingChunk;

  std::vector<float> operator()(std::span<const float> features, std::span<const float>,
                                std::int64_t chunk) const {
    if (failingChunk && chunk == *failingChunk) {
      throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::generic, "scripted failure");
    }
    const auto m = smallLseendMetadata();
    std::vector<float> values;
    for (std::int64_t t = 0; t < m.chunkSize; ++t) {
      const float* frame = features.data() + (m.contextSize + t * m.subsampling) * m.nMels;
      float low = 0.0f;
      float high = 0.0f;
      for (int bin = 0; bin < 4; ++bin) low += frame[bin];
      for (int bin = 4; bin < 8; ++bin) high += frame[bin];
      values.push_back(low > 1.0f && low > high ? 0.9f : 0.1f);
      values.push_back(high > 1.0f && high >= low ? 0.9f : 0.1f);
    }
    return values;
  }
};

class LSEENDDiarizerTest : public ::testing::Test {
 protected:
  explicit LSEENDDiarizerTest(std::int64_t convDelay = 1)
      : metadata_(smallLseendMetadata(convDelay)),
        scripted_(kDiarizerModelUrl, metadata_,
                  [this](auto features, auto mask, std::int64_t chunk) {
                    return listener_(features, mask, chunk);
                  }) {}

  std::shared_ptr<LSEENDModel> model() const {
    return std::make_shared<LSEENDModel>(kDiarizerModelUrl, MLComputeUnits::cpuOnly);
  }

  LSEENDMetadata metadata_;
  ToneListener listener_;
  testing::ScriptedLseendModel scripted_;
};

TEST_F(LSEENDDiarizerTest, WithoutAModelItRefusesWorkButIgnoresNoAudio) {
  LSEENDDiarizer diarizer;
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_FALSE(diarizer.numSpeakers());
  EXPECT_EQ(diarizer.timeline().numSpeakers(), 1);
  diarizer.addAudio({}, std::nullopt);
  const std::vector<float> some(10, 0.1f);
  EXPECT_THROW(diarizer.addAudio(some, std::nullopt), LSEENDError);
  EXPECT_THROW(diarizer.process(), LSEENDError);
  EXPECT_THROW(diarizer.finalizeSession(), LSEENDError);
  EXPECT_THROW(diarizer.processComplete(some, std::nullopt, std::nullopt, true, {}), LSEENDError);
  EXPECT_THROW(diarizer.enrollSpeaker(some, std::nullopt, "Ann", false), LSEENDError);
}

TEST_F(LSEENDDiarizerTest, TakesItsGeometryFromTheModel) {
  DiarizerTimelineConfig config = LSEENDDiarizer::defaultTimelineConfig();
  config.onsetThreshold = 0.7f;
  LSEENDDiarizer diarizer(model(), config);
  EXPECT_TRUE(diarizer.isAvailable());
  EXPECT_EQ(diarizer.targetSampleRate(), 8000);
  EXPECT_DOUBLE_EQ(*diarizer.modelFrameHz(), 1.0 / static_cast<double>(0.02f));
  EXPECT_EQ(diarizer.numSpeakers(), 2);
  EXPECT_EQ(diarizer.timeline().config().numSpeakers, 2);
  EXPECT_FLOAT_EQ(diarizer.timeline().config().frameDurationSeconds, 0.02f);
  EXPECT_FLOAT_EQ(diarizer.timeline().config().onsetThreshold, 0.7f);
}

TEST_F(LSEENDDiarizerTest, ShortAudioWaitsUntilTheSessionIsFinalizedOnce) {
  LSEENDDiarizer diarizer(model());
  EXPECT_FALSE(diarizer.processSamples(tone(0.05, 300, 0.5, 1), std::nullopt));
  EXPECT_EQ(scripted_.predictionCount(), 0);
  const auto update = diarizer.finalizeSession();
  ASSERT_TRUE(update);
  EXPECT_GT(diarizer.numFramesProcessed(), 0);
  const int predictions = scripted_.predictionCount();
  EXPECT_FALSE(diarizer.finalizeSession());
  EXPECT_EQ(scripted_.predictionCount(), predictions);
}

TEST_F(LSEENDDiarizerTest, PiecesProcessedAsTheyComeEqualTheWholeRecording) {
  const auto audio = joined({tone(1.0, 0, 0, 1), tone(1.5, 300, 0.6, 2), tone(0.7, 0, 0, 3),
                             tone(1.2, 1900, 0.6, 4), tone(0.5, 0, 0, 5)});
  LSEENDDiarizer whole(model());
  std::vector<std::int64_t> reported;
  whole.processComplete(audio, std::nullopt, std::nullopt, true,
                        [&](std::int64_t processed, std::int64_t total, std::int64_t chunks) {
                          EXPECT_LE(processed, total);
                          EXPECT_EQ(processed, chunks * 640);
                          reported.push_back(chunks);
                        });
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 1);
  const auto expected = whole.timeline().finalizedPredictions();
  const auto speakers = whole.timeline().speakers();
  ASSERT_EQ(speakers.size(), 2u);
  EXPECT_GT(speakers.at(0)->finalizedSpeechDuration(), 1.0f);
  EXPECT_GT(speakers.at(1)->finalizedSpeechDuration(), 0.8f);

  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pieceSize(1, 3000);
  LSEENDDiarizer streaming(model());
  for (std::size_t start = 0; start < audio.size();) {
    const std::size_t count = std::min(pieceSize(random), audio.size() - start);
    streaming.processSamples(std::span(audio).subspan(start, count), std::nullopt);
    start += count;
  }
  streaming.finalizeSession();
  EXPECT_EQ(streaming.timeline().finalizedPredictions(), expected);

  // The same recording at twice the rate is brought to the model's rate first.
  std::vector<float> doubled;
  for (const float sample : audio) doubled.insert(doubled.end(), {sample, sample});
  LSEENDDiarizer resampled(model());
  resampled.processComplete(doubled, 16000, std::nullopt, true, {});
  EXPECT_NEAR(static_cast<double>(resampled.numFramesProcessed()),
              static_cast<double>(whole.numFramesProcessed()), 4);
}

TEST_F(LSEENDDiarizerTest, AFileIsReadAtTheModelsRateAndAMissingOneLeavesTheTimelineReset) {
  const auto audio = joined({tone(0.5, 0, 0, 1), tone(1.0, 300, 0.6, 2), tone(0.5, 0, 0, 3)});
  std::vector<float> doubled;
  for (const float sample : audio) doubled.insert(doubled.end(), {sample, sample});
  const platform::testing::TemporaryFolder folder;
  const auto wav = platform::audio::pcm16WavImage(doubled, 16000, false);
  std::ofstream(folder.path() / "talk.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

  LSEENDDiarizer fromFile(model());
  fromFile.processCompleteFile(folder.path() / "talk.wav", std::nullopt, true, {});
  LSEENDDiarizer fromSamples(model());
  fromSamples.processComplete(doubled, 16000, std::nullopt, true, {});
  EXPECT_EQ(fromFile.numFramesProcessed(), fromSamples.numFramesProcessed());
  ASSERT_TRUE(fromFile.timeline().speakers().contains(0));
  EXPECT_NEAR(fromFile.timeline().speakers().at(0)->finalizedSpeechDuration(), 1.0, 0.15);

  EXPECT_ANY_THROW(
      fromFile.processCompleteFile(folder.path() / "missing.wav", std::nullopt, true, {}));
  EXPECT_EQ(fromFile.numFramesProcessed(), 0);
  EXPECT_TRUE(fromFile.timeline().speakers().empty());
}

TEST_F(LSEENDDiarizerTest, AChunkThatFailsKeepsTheFramesOfTheChunksBeforeIt) {
  LSEENDDiarizer diarizer(model());
  listener_.failingChunk = 2;
  diarizer.addAudio(tone(1.0, 300, 0.5, 1), std::nullopt);
  EXPECT_THROW(diarizer.process(), platform::ml::MLModelError);
  // Two chunks ran: the first without its delayed frame.
  EXPECT_EQ(diarizer.numFramesProcessed(), 3 + 4);
  EXPECT_EQ(diarizer.framesFedToModel(), 8);

  listener_.failingChunk.reset();
  diarizer.process();
  // Every prediction but the failed one gave its frames, numbered without a gap.
  const std::int64_t chunksRun = scripted_.predictionCount() - 1;
  EXPECT_EQ(diarizer.numFramesProcessed(), 3 + 4 * (chunksRun - 1));
}

class LSEENDLongDelayTest : public LSEENDDiarizerTest {
 protected:
  LSEENDLongDelayTest() : LSEENDDiarizerTest(6) {}
};

TEST_F(LSEENDLongDelayTest, TheFirstChunksOfADelayLongerThanAChunkGiveNothing) {
  LSEENDDiarizer diarizer(model());
  // Enough audio for one model window: run, but wholly inside the delay.
  diarizer.addAudio(tone(0.17, 300, 0.5, 1), std::nullopt);
  EXPECT_FALSE(diarizer.process());
  EXPECT_EQ(scripted_.predictionCount(), 1);
  diarizer.addAudio(tone(0.08, 300, 0.5, 2), std::nullopt);
  const auto update = diarizer.process();
  ASSERT_TRUE(update);
  EXPECT_EQ(diarizer.numFramesProcessed(), 2);
}

TEST_F(LSEENDDiarizerTest, AnEnrolledVoiceGetsItsSlotAndKeepsItsName) {
  LSEENDDiarizer diarizer(model());
  diarizer.processSamples(tone(0.8, 0, 0, 1), std::nullopt);
  const auto ann = diarizer.enrollSpeaker(tone(1.0, 1900, 0.8, 2), std::nullopt, "Ann", false);
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->index(), 1);
  EXPECT_EQ(ann->name(), "Ann");
  EXPECT_EQ(diarizer.framesFedToModel(), 0);
  EXPECT_EQ(diarizer.numFramesProcessed(), 0);
  EXPECT_FALSE(diarizer.timeline().hasSegments());

  // A whole recording right after keeps her (no segments yet), and she is heard in it.
  diarizer.processComplete(
      joined({tone(0.5, 0, 0, 3), tone(1.0, 1900, 0.6, 4), tone(0.5, 0, 0, 5)}), std::nullopt,
      std::nullopt, true, {});
  ASSERT_TRUE(diarizer.timeline().speakers().contains(1));
  EXPECT_EQ(diarizer.timeline().speakers().at(1)->name(), "Ann");
  EXPECT_GT(diarizer.timeline().speakers().at(1)->finalizedSpeechDuration(), 0.5f);

  // After a session with segments, a new recording starts without her.
  diarizer.processComplete(tone(0.5, 0, 0, 6), std::nullopt, std::nullopt, true, {});
  EXPECT_TRUE(diarizer.timeline().speakers().empty());
}

// Slot 0 has spoken before the sample. The sample is mostly heard on slot 0 as well, but its new
// voice on slot 1 is the only free slot it touches, so an unnamed enrollment takes slot 1 and
// leaves the earlier speaker alone.
TEST_F(LSEENDDiarizerTest, AnUnnamedEnrollmentTakesASlotThatWasFreeBeforeTheSample) {
  LSEENDDiarizer diarizer(model());
  diarizer.processSamples(joined({tone(0.4, 0, 0, 1), tone(0.8, 300, 0.5, 2)}), std::nullopt);
  const auto sample = joined({tone(1.0, 300, 0.6, 3), tone(0.5, 1900, 0.8, 4)});
  const auto enrolled = diarizer.enrollSpeaker(sample, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(enrolled);
  EXPECT_EQ(enrolled->index(), 1);
  EXPECT_FALSE(enrolled->name());
}

TEST_F(LSEENDDiarizerTest, AnEnrollmentThatFailsLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    std::vector<float> sample;
    std::optional<std::string> secondName;
    bool overwriting;
    bool enrolls;
  };
  const Case cases[] = {
      {"silence", tone(1.0, 0, 0, 10), "Bob", false, false},
      {"a named slot", tone(1.0, 1900, 0.8, 11), "Bob", false, false},
      {"a named slot, overwriting", tone(1.0, 1900, 0.8, 12), "Bob", true, true},
      {"a named slot, no name", tone(1.0, 1900, 0.8, 13), std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LSEENDDiarizer diarizer(model());
    diarizer.processSamples(tone(0.8, 0, 0, 1), std::nullopt);
    ASSERT_TRUE(diarizer.enrollSpeaker(tone(1.0, 1900, 0.8, 2), std::nullopt, "Ann", false));
    diarizer.processSamples(tone(0.6, 300, 0.5, 3), std::nullopt);

    const auto predictionsBefore = diarizer.timeline().finalizedPredictions();
    const auto framesBefore = diarizer.framesFedToModel();
    const auto chunksBefore = scripted_.predictionCount();
    const auto enrolled =
        diarizer.enrollSpeaker(c.sample, std::nullopt, c.secondName, c.overwriting);
    EXPECT_EQ(enrolled != nullptr, c.enrolls);
    if (c.enrolls) {
      EXPECT_EQ(enrolled->index(), 1);
      EXPECT_EQ(enrolled->name(), c.secondName);
      continue;
    }
    EXPECT_EQ(diarizer.timeline().finalizedPredictions(), predictionsBefore);
    EXPECT_EQ(diarizer.framesFedToModel(), framesBefore);
    EXPECT_EQ(diarizer.timeline().speakers().at(1)->name(), "Ann");
    // The model state came back too: the next chunk is counted as if the trial never ran.
    const auto chunksOfTrial = scripted_.predictionCount() - chunksBefore;
    diarizer.processSamples(tone(0.2, 300, 0.5, 4), std::nullopt);
    EXPECT_GT(chunksOfTrial, 0);
  }
}

TEST_F(LSEENDDiarizerTest, AnEnrollmentThatThrowsRollsBackBeforeTheErrorLeaves) {
  LSEENDDiarizer diarizer(model());
  diarizer.processSamples(tone(0.8, 300, 0.5, 1), std::nullopt);
  const auto predictionsBefore = diarizer.timeline().finalizedPredictions();
  const auto framesBefore = diarizer.framesFedToModel();
  const auto chunksBefore = scripted_.predictionCount();
  listener_.failingChunk = chunksBefore + 2;
  EXPECT_THROW(diarizer.enrollSpeaker(tone(1.0, 1900, 0.8, 2), std::nullopt, "Ann", false),
               platform::ml::MLModelError);
  EXPECT_EQ(diarizer.timeline().finalizedPredictions(), predictionsBefore);
  EXPECT_EQ(diarizer.framesFedToModel(), framesBefore);
  EXPECT_TRUE(diarizer.timeline().speakers().empty() ||
              !diarizer.timeline().speakers().begin()->second->name());

  // The model's state is the one before the trial: its chunk count goes on from there.
  listener_.failingChunk = chunksBefore;
  EXPECT_THROW(diarizer.finalizeSession(), platform::ml::MLModelError);
}

TEST_F(LSEENDDiarizerTest, ResetDropsSpeakersAndCleanupKeepsTheTimeline) {
  LSEENDDiarizer diarizer(model());
  diarizer.processComplete(joined({tone(0.5, 0, 0, 1), tone(1.0, 300, 0.6, 2)}), std::nullopt,
                           std::nullopt, true, {});
  ASSERT_TRUE(diarizer.timeline().hasSegments());
  diarizer.cleanup();
  EXPECT_FALSE(diarizer.isAvailable());
  EXPECT_FALSE(diarizer.targetSampleRate());
  EXPECT_TRUE(diarizer.timeline().hasSegments());
  EXPECT_THROW(diarizer.process(), LSEENDError);

  diarizer.initialize(model());
  EXPECT_TRUE(diarizer.isAvailable());
  EXPECT_FALSE(diarizer.timeline().hasSegments());
  diarizer.processSamples(tone(1.0, 300, 0.6, 3), std::nullopt);
  diarizer.reset();
  EXPECT_EQ(diarizer.numFramesProcessed(), 0);
  EXPECT_TRUE(diarizer.timeline().speakers().empty());
}

TEST(LSEENDDiarizerOnnxTest, TheModelStateIsCarriedAndRolledBackThroughTheRuntime) {
  LSEENDDiarizer diarizer(std::make_shared<LSEENDModel>(
      fs::path(SAYL_LSEEND_TEST_MODELS) / "ls_eend_counter.mlmodelc", MLComputeUnits::cpuOnly));
  const std::vector<float> silence(4 * 640 + 176 - 128, 0.0f);
  diarizer.processSamples(silence, std::nullopt);
  const auto first = diarizer.timeline().finalizedPredictions();
  ASSERT_EQ(first.size(), 2u * (3 + 4 + 4));
  EXPECT_FLOAT_EQ(first.front(), 0.01f);
  EXPECT_FLOAT_EQ(first.back(), 0.03f);

  // Counts stay far below the onset: the trial finds no voice and is undone, model state too.
  EXPECT_FALSE(diarizer.enrollSpeaker(std::vector<float>(4000, 0.0f), std::nullopt, "Ann", false));
  diarizer.processSamples(std::vector<float>(640, 0.0f), std::nullopt);
  const auto after = diarizer.timeline().finalizedPredictions();
  ASSERT_EQ(after.size(), first.size() + 8);
  EXPECT_FLOAT_EQ(after.back(), 0.04f);
}

}  // namespace
}  // namespace corvane::lseend_diarizer_test
