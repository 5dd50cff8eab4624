#include "engine/diarization/offline/offline_diarizer_manager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include "engine/diarization/diarization_der.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/testing/tone_speakers.h"
#include "engine/models/hub_request.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::offline_diarizer_manager_test {
namespace {

using testing::ToneTurn;

const std::vector<ToneTurn> threeSpeakers{{0, 0.0, 6.0},   {1, 6.0, 13.0},  {2, 13.0, 19.0},
                                          {0, 19.0, 26.0}, {1, 26.0, 31.0}, {2, 31.0, 38.0},
                                          {0, 38.0, 44.0}};

std::vector<DERSpeakerSegment> hypothesisOf(const DiarizationResult& result) {
  std::vector<DERSpeakerSegment> hypothesis;
  for (const auto& segment : result.segments) {
    hypothesis.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
  }
  return hypothesis;
}

std::set<std::string> speakersOf(const DiarizationResult& result) {
  std::set<std::string> speakers;
  for (const auto& segment : result.segments) speakers.insert(segment.speakerId);
  return speakers;
}

TEST(OfflineDiarizerManagerTest, DiarizesToneSpeakersWithinTwoPercent) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  for (const bool constrained : {true, false}) {
    OfflineDiarizerConfig config;
    config.clustering.constrainedAssignment = constrained;
    OfflineDiarizerManager manager(config);
    manager.initialize(tones.models());
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const auto result = manager.process(
        testing::toneRecording(threeSpeakers, 44.0),
        [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
    const auto score = DiarizationDER::compute(testing::toneReference(threeSpeakers),
                                               hypothesisOf(result), 0.01, 0.0);
    EXPECT_LE(score.der, 0.02) << "constrained " << constrained;
    EXPECT_EQ(speakersOf(result).size(), 3u);
    ASSERT_EQ(progress.size(), 22u);
    EXPECT_EQ(progress.front(), (std::pair<std::int64_t, std::int64_t>{1, 22}));
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{22, 22}));
    ASSERT_TRUE(result.timings.has_value());
    EXPECT_GE(result.timings->postProcessingSeconds, 0.0);
  }
}

TEST(OfflineDiarizerManagerTest, WarnsOfTheCpuPathDefectOnEveryInstallOnlyOnItsSystemVersion) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  const std::string warning = "System version 14 has a known bug in its CPU neural-network library";
  const struct {
    int major;
    std::size_t warnings;
  } cases[] = {{13, 0}, {14, 2}, {15, 0}, {0, 0}};
  for (const auto& c : cases) {
    const platform::log::ScopedCaptureSink log;
    OfflineDiarizerManager manager(OfflineDiarizerConfig{}, {.major = c.major});
    manager.initialize(tones.models());
    manager.initialize(tones.models());
    std::size_t warnings = 0;
    for (const auto& record : log.records()) warnings += record.message.starts_with(warning);
    EXPECT_EQ(warnings, c.warnings) << c.major;
    EXPECT_TRUE(manager.models().has_value()) << c.major;
  }
}

TEST(OfflineDiarizerManagerTest, KeepsTheSpeakerCountWithinTheBounds) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  struct Case {
    OfflineDiarizerConfig config;
    std::size_t speakers;
  };
  const Case cases[] = {{OfflineDiarizerConfig{}.withSpeakers(2), 2},
                        {OfflineDiarizerConfig{}.withSpeakers(std::nullopt, 2), 2},
                        {OfflineDiarizerConfig{}.withSpeakers(3, 4), 3}};
  for (const Case& c : cases) {
    OfflineDiarizerManager manager(c.config);
    manager.initialize(tones.models());
    const auto result = manager.process(testing::toneRecording(threeSpeakers, 44.0));
    EXPECT_EQ(speakersOf(result).size(), c.speakers);
  }
}

TEST(OfflineDiarizerManagerTest, ReembedsStretchesNoClusterVotedFor) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  // Speaker 2's short turn covers under a fifth of each window that holds it, so no window
  // embeds it; only re-embedding the stretch finds its cluster.
  const std::vector<ToneTurn> turns{
      {0, 0.0, 12.0}, {2, 12.0, 13.5}, {1, 13.5, 26.0}, {2, 26.0, 40.0}, {0, 40.0, 50.0}};
  const auto recording = testing::toneRecording(turns, 50.0);
  std::map<bool, double> der;
  for (const bool enabled : {false, true}) {
    OfflineDiarizerConfig config;
    config.zeroVoteReembed.enabled = enabled;
    OfflineDiarizerManager manager(config);
    manager.initialize(tones.models());
    const auto result = manager.process(recording);
    der[enabled] =
        DiarizationDER::compute(testing::toneReference(turns), hypothesisOf(result), 0.01, 0.0).der;
  }
  EXPECT_LE(der[true], 0.02);
  EXPECT_GT(der[false], der[true]);
}

TEST(OfflineDiarizerManagerTest, AnEmbeddingErrorStopsTheSegmentationAndRemovesTheSampleFile) {
  platform::testing::TemporaryFolder folder;
  testing::ToneModelOptions options;
  options.beforeEmbedding = [](int call) {
    if (call == 3) throw std::runtime_error("the embedding model failed");
  };
  const testing::ToneModels tones(folder.path(), options);
  const auto file = folder / "tone.wav";
  const std::string command =
      "sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' synth 600 sine 330 vol 0.3 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const platform::testing::ScopedTmpdir temporary;

  OfflineDiarizerConfig config;
  config.segmentation.stepRatio = 0.05;  // 3,000 windows, 94 segmentation batches
  OfflineDiarizerManager manager(config);
  manager.initialize(tones.models());
  try {
    manager.process(file);
    ADD_FAILURE() << "the run succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the embedding model failed");
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  EXPECT_LT(tones.segmentationPredictions(), 60);
}

TEST(OfflineDiarizerManagerTest, ASegmentationErrorEndsTheRunWithThatError) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  OfflineDiarizerManager manager(OfflineDiarizerConfig{});
  manager.initialize(tones.models());
  EXPECT_THROW(manager.process(std::vector<float>{}), OfflineDiarizationError);
}

PreparedDiarization preparedWith(std::vector<std::vector<float>> embeddings) {
  PreparedDiarization prepared;
  prepared.segmentation.numChunks = static_cast<std::int64_t>(embeddings.size());
  prepared.segmentation.numFrames = 10;
  prepared.segmentation.numSpeakers = 3;
  prepared.segmentation.frameDuration = 1.0;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    prepared.segmentation.chunkOffsets.push_back(10.0 * static_cast<double>(i));
    prepared.segmentation.speakerWeights.push_back(
        std::vector<std::vector<float>>(10, {1.0f, 0.0f, 0.0f}));
    TimedEmbedding timed = TimedEmbedding::locate(static_cast<std::int64_t>(i), 0,
                                                  std::vector<float>(10, 1.0f), 10.0 * i, 1.0);
    timed.embedding256 = std::move(embeddings[i]);
    timed.rho128.assign(128, 0.5);
    prepared.timedEmbeddings.push_back(std::move(timed));
  }
  return prepared;
}

std::vector<float> voice(int block) {
  std::vector<float> embedding(256, 0.0f);
  for (int i = 0; i < 40; ++i) embedding[block * 40 + i] = 1.0f;
  return embedding;
}

TEST(OfflineDiarizerManagerTest, EmbeddingsThatAreNotFiniteGetNoCluster) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  OfflineDiarizerConfig config;
  config.exposeChunkEmbeddings = true;
  OfflineDiarizerManager manager(config);
  manager.initialize(tones.models());
  std::vector<float> broken = voice(1);
  broken[3] = std::numeric_limits<float>::quiet_NaN();
  const auto result = manager.cluster(preparedWith({voice(0), broken, voice(0), voice(2)}));
  ASSERT_TRUE(result.chunkEmbeddings.has_value());
  std::set<std::int64_t> listed;
  for (const auto& chunk : *result.chunkEmbeddings) {
    listed.insert(chunk.chunkIndex);
    EXPECT_NE(chunk.speakerId, "S-1");
  }
  EXPECT_EQ(listed, (std::set<std::int64_t>{0, 2, 3})) << "the NaN embedding has no speaker";
  for (const auto& segment : result.segments) {
    EXPECT_FALSE(segment.startTimeSeconds >= 10.0f && segment.endTimeSeconds <= 20.0f)
        << "window 1 has no cluster of its own";
  }

  std::vector<float> nan(256, std::numeric_limits<float>::quiet_NaN());
  try {
    manager.cluster(preparedWith({nan, nan}));
    ADD_FAILURE() << "clustered embeddings that are not numbers";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), OfflineDiarizationErrorKind::processingFailed);
  }
  EXPECT_THROW(manager.cluster(PreparedDiarization{}), OfflineDiarizationError);
}

TEST(OfflineDiarizerManagerTest, ExportsEmbeddingsPrivatelyAndRefusesValuesThatAreNotNumbers) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  const auto path = folder / "embeddings.json";
  {
    std::ofstream old(path);
    old << "old";
  }
  ::chmod(path.c_str(), 0644);
  OfflineDiarizerConfig config;
  config.export_.embeddingsPath = path.string();
  OfflineDiarizerManager manager(config);
  manager.initialize(tones.models());
  manager.cluster(preparedWith({voice(0), voice(1), voice(0)}));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.front(), '[');
  EXPECT_NE(text.find("\"cluster\":"), std::string::npos);

  std::vector<float> infinite = voice(1);
  infinite[0] = std::numeric_limits<float>::infinity();
  try {
    manager.cluster(preparedWith({voice(0), infinite}));
    ADD_FAILURE() << "exported an infinity";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), OfflineDiarizationErrorKind::exportFailed);
  }
  std::ifstream again(path);
  const std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, text) << "a failed export leaves the last one whole";

  OfflineDiarizerConfig missing;
  missing.export_.embeddingsPath = (folder / "no-such-folder" / "e.json").string();
  OfflineDiarizerManager nowhere(missing);
  nowhere.initialize(tones.models());
  EXPECT_THROW(nowhere.cluster(preparedWith({voice(0)})), OfflineDiarizationError);
}

// Offline mode around one test.
struct OfflineModeOn {
  OfflineModeOn() { DownloadUtils::setOfflineMode(true); }
  ~OfflineModeOn() { DownloadUtils::setOfflineMode(false); }
};

TEST(OfflineDiarizerManagerTest, OfflineLoadFailuresKeepTheSharedModelFolder) {
  platform::testing::TemporaryFolder folder;
  const auto shared = folder / "speaker-diarization";
  std::filesystem::create_directories(shared);
  std::ofstream(shared / "pyannote_segmentation.mlmodelc.marker") << "kept";
  const OfflineModeOn offline;
  OfflineDiarizerManager manager(OfflineDiarizerConfig{});
  EXPECT_ANY_THROW(manager.prepareModels(folder.path()));
  EXPECT_TRUE(std::filesystem::exists(shared / "pyannote_segmentation.mlmodelc.marker"));
  EXPECT_FALSE(manager.models().has_value());

  const testing::ToneModels tones(folder / "tones");
  manager.initialize(tones.models());
  EXPECT_ANY_THROW(manager.prepareModels(folder.path(), std::nullopt, true));
  EXPECT_TRUE(std::filesystem::exists(shared / "pyannote_segmentation.mlmodelc.marker"));
  EXPECT_TRUE(manager.models().has_value());
}

}  // namespace
}  // namespace corvane::offline_diarizer_manager_test
