#include "engine/diarization/nemotron3/nemotron3_frontend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/foundation/testing/mel_reference.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::nemotron3_frontend_test {
namespace {

std::vector<float> voiceLike(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    samples[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) *
                                    (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t))) +
                 noise(random);
  }
  return samples;
}

// Windows of 2 core model frames (16 mel frames) with 1 frame (8) of right context.
Nemotron3Config tinyWindows() { return Nemotron3Config(2, 0, 1, 40, 264, 40, "t.mlmodelc", false); }

std::vector<Nemotron3Chunk> allChunks(Nemotron3StreamingFrontend& frontend, bool flush) {
  std::vector<Nemotron3Chunk> chunks;
  // One chunk takes every window, as in a stream.
  Nemotron3Chunk chunk;
  while (frontend.nextChunk(flush, chunk)) chunks.push_back(chunk);
  return chunks;
}

TEST(Nemotron3FrontendTest, WholeRecordingFeaturesMatchNumpy) {
  const auto samples = voiceLike(16000 + 77, 1);
  const auto features = nemotron3WholeRecordingFeatures(tinyWindows(), samples);
  EXPECT_EQ(features.melLength, (16077 + 112) / 160 + 1);
  EXPECT_EQ(features.numFrames, features.melLength);
  const platform::testing::TemporaryFolder folder;
  const auto reference = testing::numpyMelFeatures(
      folder.path(), samples,
      "n_mels=128 n_fft=512 win_length=400 preemph=0.97 log_floor=5.9604645e-08 "
      "log_mode=additive periodic=0 padding=center last_sample=0");
  ASSERT_EQ(reference.size(), features.mel.size());
  double worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(features.mel[i]) - reference[i]) /
                                std::max(1.0, std::fabs(static_cast<double>(reference[i]))));
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(Nemotron3FrontendTest, StreamedPiecesGiveTheWholeRecordingsChunks) {
  const Nemotron3Config config = tinyWindows();
  const auto samples = voiceLike(16000 * 2 + 333, 2);
  const auto whole = nemotron3WholeRecordingFeatures(config, samples);
  Nemotron3FeatureLoader loader(config, whole.mel, whole.melLength, whole.numFrames);
  std::vector<Nemotron3Chunk> expected;
  while (auto chunk = loader.next()) expected.push_back(std::move(*chunk));
  ASSERT_EQ(expected.size(), static_cast<std::size_t>((whole.melLength + 15) / 16));

  for (const std::size_t piece : {1u, 160u, 333u, 16000u}) {
    SCOPED_TRACE(piece);
    Nemotron3StreamingFrontend frontend(config);
    std::vector<Nemotron3Chunk> chunks;
    for (std::size_t start = 0; start < samples.size(); start += piece) {
      frontend.append(std::span(samples).subspan(start, std::min(piece, samples.size() - start)));
      auto some = allChunks(frontend, false);
      chunks.insert(chunks.end(), some.begin(), some.end());
      // Without left context nothing before the next core is kept.
      EXPECT_LE(frontend.cachedMelFrames(), 16 + 8 + 2);
      EXPECT_LE(frontend.retainedSamples(), 512 + static_cast<std::int64_t>(piece) + 160);
    }
    auto last = allChunks(frontend, true);
    chunks.insert(chunks.end(), last.begin(), last.end());
    EXPECT_EQ(frontend.melFramesComputed(), whole.melLength);
    EXPECT_EQ(chunks, expected);
  }
}

TEST(Nemotron3FrontendTest, FramesWaitForTheirWholeSpanUnlessFlushed) {
  const Nemotron3Config config = tinyWindows();
  struct Case {
    std::size_t samples;
    bool flush;
    std::int64_t frames;
  };
  const Case cases[] = {{255, false, 0}, {256, false, 1}, {415, false, 1}, {416, false, 2},
                        {0, true, 0},    {1, true, 1},    {47, true, 1},   {48, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Nemotron3StreamingFrontend frontend(config);
    frontend.append(voiceLike(c.samples, 3));
    frontend.computeMel(c.flush);
    EXPECT_EQ(frontend.melFramesComputed(), c.frames);
  }
}

TEST(Nemotron3FrontendTest, ACoreWithoutItsRightContextWaitsForTheFlush) {
  const Nemotron3Config config = tinyWindows();
  Nemotron3StreamingFrontend frontend(config);
  // Exactly 16 frames: a whole core, no right context yet.
  frontend.append(voiceLike(15 * 160 + 256, 4));
  frontend.computeMel(false);
  ASSERT_EQ(frontend.melFramesComputed(), 16);
  Nemotron3Chunk chunk;
  EXPECT_FALSE(frontend.nextChunk(false, chunk));
  ASSERT_TRUE(frontend.nextChunk(true, chunk));
  EXPECT_EQ(chunk.rightOffset, 2);  // flushing adds the frames the centre padding completes
  EXPECT_EQ(chunk.length, 18);
  EXPECT_EQ(chunk.features.size(), 24u * 128u);
  for (std::size_t i = 18 * 128; i < chunk.features.size(); ++i) {
    ASSERT_EQ(chunk.features[i], 0.0f);
  }
  // The tail in the same chunk: the first one's frames do not linger past its length.
  ASSERT_TRUE(frontend.nextChunk(true, chunk));
  EXPECT_EQ(chunk.length, 2);
  EXPECT_EQ(chunk.rightOffset, 0);
  for (std::size_t i = 2 * 128; i < chunk.features.size(); ++i) {
    ASSERT_EQ(chunk.features[i], 0.0f);
  }
  EXPECT_FALSE(frontend.nextChunk(true, chunk));

  frontend.reset();
  EXPECT_EQ(frontend.melFramesComputed(), 0);
  EXPECT_EQ(frontend.samplesReceived(), 0);
  EXPECT_FALSE(frontend.nextChunk(true, chunk));
}

TEST(Nemotron3FeatureLoaderTest, CutsWindowsWithTheirContext) {
  Nemotron3Config config(2, 1, 1, 40, 264, 40, "t.mlmodelc", false);
  config.melFeatures = 1;
  std::vector<float> frames(40);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i + 1);
  Nemotron3FeatureLoader loader(config, frames, 40, 37);
  const auto first = loader.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->leftOffset, 0);
  EXPECT_EQ(first->rightOffset, 8);
  EXPECT_EQ(first->length, 24);
  EXPECT_EQ(first->features.front(), 1.0f);
  EXPECT_EQ(first->features.size(), 32u);
  const auto second = loader.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->leftOffset, 8);
  EXPECT_EQ(second->features.front(), 9.0f);
  const auto third = loader.next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->rightOffset, 0);
  EXPECT_EQ(third->length, 37 - 32 + 8);  // only the valid frames count
  EXPECT_FALSE(loader.next());
}

}  // namespace
}  // namespace corvane::nemotron3_frontend_test
