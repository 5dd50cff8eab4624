#include "engine/diarization/sortformer/sortformer_feature_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace sortformer_feature_stream_test {

constexpr std::int64_t kBands = SortformerConfig::melFeatures;

std::vector<float> noisyTone(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                    static_cast<double>(i) / 16000.0)) +
                 noise(generator);
  }
  return samples;
}

// The chunks a whole pass of the stream gives, in order, with their geometry.
struct CutChunk {
  std::vector<float> features;
  std::int64_t melFrames, left, right;
};

std::vector<CutChunk> streamChunks(const SortformerConfig& config, std::span<const float> signal,
                                   std::size_t piece) {
  SortformerFeatureStream stream(config);
  std::vector<CutChunk> chunks;
  const auto drain = [&] {
    while (auto chunk = stream.nextChunk()) {
      chunks.push_back({std::vector<float>(chunk->features.begin(), chunk->features.end()),
                        chunk->melFrames, chunk->leftContextFrames, chunk->rightContextFrames});
    }
  };
  for (std::size_t at = 0; at < signal.size(); at += piece) {
    stream.append(signal.subspan(at, std::min(piece, signal.size() - at)));
    drain();
  }
  stream.flush();
  drain();
  return chunks;
}

std::vector<CutChunk> loaderChunks(const SortformerConfig& config, std::span<const float> signal) {
  SortformerFeatureLoader loader(config, signal);
  std::vector<CutChunk> chunks;
  while (auto chunk = loader.next()) {
    chunks.push_back(
        {chunk->chunkFeatures, chunk->chunkLength, chunk->leftOffset, chunk->rightOffset});
  }
  EXPECT_EQ(static_cast<std::int64_t>(chunks.size()), loader.numChunks());
  return chunks;
}

// Pieces of any size, flushed at the end, give the chunks of the whole recording: the same
// frames and the same cuts, the tail that lacks a full right context included.
TEST(SortformerFeatureStreamTest, PiecesGiveTheChunksOfTheWholeSignal) {
  const std::vector<float> signal = noisyTone(16000 * 2 + 777, 5);
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  const std::vector<CutChunk> whole = loaderChunks(config, signal);
  ASSERT_FALSE(whole.empty());
  std::int64_t cores = 0;
  for (const CutChunk& chunk : whole) cores += chunk.melFrames - chunk.left - chunk.right;
  // floor((32777 + 112) / 160) + 1 frames, every one of them in some core.
  EXPECT_EQ(cores, (32777 + 112) / 160 + 1);
  EXPECT_EQ(whole.back().right, 0);

  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{160}, std::size_t{333}, std::size_t{16000}}) {
    SCOPED_TRACE("pieces of " + platform::text::integerText(piece));
    const std::vector<CutChunk> streamed = streamChunks(config, signal, piece);
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t c = 0; c < whole.size(); ++c) {
      EXPECT_EQ(streamed[c].melFrames, whole[c].melFrames) << c;
      EXPECT_EQ(streamed[c].left, whole[c].left) << c;
      EXPECT_EQ(streamed[c].right, whole[c].right) << c;
      ASSERT_EQ(streamed[c].features.size(), whole[c].features.size()) << c;
      for (std::size_t i = 0; i < whole[c].features.size(); ++i) {
        ASSERT_NEAR(streamed[c].features[i], whole[c].features[i], 1e-4f) << c << " " << i;
      }
    }
  }
}

TEST(SortformerFeatureStreamTest, FramesExistOnceTheirWindowHasArrived) {
  const struct {
    std::size_t samples;
    std::int64_t frames;
    bool flushed;
  } rows[] = {{199, 0, false},    {200, 1, false},    {360, 2, false},
              {16000, 99, false}, {16000, 101, true}, {0, 0, true}};
  for (const auto& row : rows) {
    SortformerFeatureStream stream(SortformerConfig::defaultConfig());
    stream.append(noisyTone(row.samples, 1));
    if (row.flushed) stream.flush();
    EXPECT_EQ(stream.melFramesEmitted(), row.frames) << row.samples;
    // At most a hop's remainder plus the analysis reach stays buffered.
    EXPECT_LE(stream.bufferedSamples(), 160 + 512) << row.samples;
  }
}

TEST(SortformerFeatureStreamTest, ChunksWaitForTheirRightContextUntilFlushed) {
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  SortformerFeatureStream stream(config);
  // 103 frames: one short of the first chunk's core of 48 and right context of 56.
  stream.append(noisyTone(16520, 2));
  ASSERT_EQ(stream.melFramesEmitted(), 103);
  EXPECT_FALSE(stream.nextChunk().has_value());
  stream.append(noisyTone(160, 3));
  const auto first = stream.nextChunk();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->melFrames, 104);
  EXPECT_EQ(first->leftContextFrames, 0);
  EXPECT_EQ(first->rightContextFrames, 56);
  EXPECT_FALSE(stream.nextChunk().has_value());
  // Only the next chunk's left context stays in front of it.
  EXPECT_EQ(stream.bufferedFrames(), 104 - 40);

  stream.flush();
  std::int64_t cores = 0;
  while (auto chunk = stream.nextChunk()) {
    cores += chunk->melFrames - chunk->leftContextFrames - chunk->rightContextFrames;
    EXPECT_EQ(chunk->leftContextFrames, 8);
  }
  EXPECT_EQ(48 + cores, stream.melFramesEmitted());
  stream.append(noisyTone(16000, 4));
  EXPECT_FALSE(stream.nextChunk().has_value());
}

std::vector<float> readFloats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The frames of a whole recording against the numpy reference of the textbook definitions.
TEST(SortformerFeatureStreamTest, WholeRecordingFramesMatchTheNumpyReference) {
  platform::testing::TemporaryFolder folder;
  const std::vector<float> signal = noisyTone(16000 + 500, 9);
  {
    std::ofstream out(folder / "signal.f32", std::ios::binary);
    out.write(reinterpret_cast<const char*>(signal.data()),
              static_cast<std::streamsize>(signal.size() * sizeof(float)));
  }
  const std::string command = std::string("/usr/bin/python3 '") + SAYL_MEL_REFERENCE + "' '" +
                              (folder / "signal.f32").string() + "' '" +
                              (folder / "mel.f32").string() +
                              "' sample_rate=16000 n_fft=512 win_length=400 hop_length=160 "
                              "n_mels=128 preemph=0.97 log_floor=5.9604645e-08 "
                              "log_mode=additive periodic=0 padding=center";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<float> reference = readFloats(folder / "mel.f32");

  SortformerConfig wide = SortformerConfig::defaultConfig();
  wide.chunkLen = 1000;  // one chunk holds the whole recording
  SortformerFeatureLoader loader(wide, signal);
  const auto chunk = loader.next();
  ASSERT_TRUE(chunk.has_value());
  ASSERT_EQ(chunk->chunkFeatures.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) {
    ASSERT_NEAR(chunk->chunkFeatures[i], reference[i], 2e-3f) << i / kBands << " " << i % kBands;
  }
}

}  // namespace sortformer_feature_stream_test
}  // namespace corvane
