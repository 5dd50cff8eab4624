#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <numeric>
#include <thread>

#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/audio_source.h"
#include "engine/foundation/audio_source_factory.h"
#include "engine/foundation/testing/audio_files.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace audio_sample_source_test {

std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), 0.0f);
  return samples;
}

// Both sources follow one copy rule; the disk-backed one is made from raw floats on disk.
class SampleSourceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const auto samples = ramp(100);
    if (!GetParam()) {
      source_ = std::make_unique<ArrayAudioSampleSource>(samples);
      return;
    }
    const auto file = folder_ / "samples.raw";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(samples.data(), sizeof(float), samples.size(), out);
    std::fclose(out);
    source_ = std::make_unique<DiskBackedAudioSampleSource>(file);
  }

  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<AudioSampleSource> source_;
};

TEST_P(SampleSourceTest, CopiesTheRequestedWindow) {
  struct Case {
    std::int64_t offset;
    std::int64_t count;
    std::size_t destination;
    std::vector<float> expected;  // the destination afterwards; -1 is untouched
  };
  const std::vector<Case> cases{
      {-5, 10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {97, 10, 10, {97, 98, 99, -1, -1, -1, -1, -1, -1, -1}},
      {100, 5, 5, {-1, -1, -1, -1, -1}},
      {10, 0, 3, {-1, -1, -1}},
      {10, -4, 3, {-1, -1, -1}},
      {50, 10, 4, {50, 51, 52, 53}},
  };
  EXPECT_EQ(source_->sampleCount(), 100);
  for (const Case& c : cases) {
    std::vector<float> destination(c.destination, -1.0f);
    source_->copySamples(destination, c.offset, c.count);
    EXPECT_EQ(destination, c.expected) << c.offset << ", " << c.count;
  }
}

TEST_P(SampleSourceTest, ServesSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);  // not vector<bool>: its bits share words between threads
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<float> window(10);
      bool good = true;
      for (int i = 0; i < 500; ++i) {
        source_->copySamples(window, t * 10, 10);
        good = good && window[0] == static_cast<float>(t * 10);
      }
      ok[static_cast<std::size_t>(t)] = good ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

INSTANTIATE_TEST_SUITE_P(Sources, SampleSourceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DiskBacked" : "Array"; });

TEST(ArrayAudioSampleSourceTest, EmptySourceCopiesNothing) {
  const ArrayAudioSampleSource empty({});
  std::vector<float> destination(3, 7.0f);
  empty.copySamples(destination, 0, 3);
  EXPECT_EQ(destination, std::vector<float>(3, 7.0f));
}

// The factory writes its temporary files into a private folder under TMPDIR; each test points
// TMPDIR at a folder of its own so it can see exactly what is left behind.
class AudioSourceFactoryTest : public ::testing::Test {
 protected:
  std::size_t entriesIn(const std::filesystem::path& folder) const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }

  platform::testing::TemporaryFolder inputs_;
  platform::testing::ScopedTmpdir temporary_;
  AudioSourceFactory factory_;
};

TEST_F(AudioSourceFactoryTest, ConvertsAFileIntoAPrivateMappedSource) {
  const auto input = inputs_ / "stereo.wav";
  testing::writeWav(input, 44100, 2, 44100 * 2, [](std::uint32_t c, std::uint32_t i) {
    return testing::testSignal(c, i, 44100);
  });
  auto [source, elapsed] = factory_.makeDiskBackedSource(input, 16000);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_NEAR(static_cast<double>(source.sampleCount()), 32000.0, 2.0);

  const auto file = source.fileURL();
  EXPECT_TRUE(file.filename().string().starts_with("corvane-streaming-"));
  EXPECT_EQ(file.extension(), ".raw");
  EXPECT_EQ(file.parent_path().parent_path(), temporary_.path());
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  std::vector<float> window(1000);
  source.copySamples(window, 8000, 1000);
  float level = 0;
  for (const float x : window) level = std::max(level, std::fabs(x));
  EXPECT_GT(level, 0.3f);

  source.cleanup();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(entriesIn(temporary_.path()), 0u);
  source.cleanup();
}

TEST_F(AudioSourceFactoryTest, EmptyFileGivesAnEmptySource) {
  const auto input = inputs_ / "empty.wav";
  testing::writeWav(input, 16000, 1, 0, [](std::uint32_t, std::uint32_t) { return 0.0f; });
  auto [source, elapsed] = factory_.makeDiskBackedSource(input, 16000);
  EXPECT_EQ(source.sampleCount(), 0);
  std::vector<float> window(4, 2.0f);
  source.copySamples(window, 0, 4);
  EXPECT_EQ(window, std::vector<float>(4, 2.0f));
  source.cleanup();
}

TEST_F(AudioSourceFactoryTest, UnreadableFileFailsAndLeavesNothingBehind) {
  const auto input = inputs_ / "not-audio.wav";
  std::FILE* out = std::fopen(input.c_str(), "wb");
  std::fputs("this is not a sound file", out);
  std::fclose(out);
  for (const auto& path : {input, inputs_ / "absent.wav"}) {
    try {
      factory_.makeDiskBackedSource(path, 16000);
      ADD_FAILURE() << "expected a failure for " << path;
    } catch (const AudioSourceError& error) {
      EXPECT_EQ(error.kind(), AudioSourceErrorKind::processingFailed);
      EXPECT_TRUE(std::string(error.what())
                      .starts_with("Processing failed: Streaming audio source creation failed: "))
          << error.what();
    }
  }
  EXPECT_EQ(entriesIn(temporary_.path()), 0u);
}

TEST_F(AudioSourceFactoryTest, ConversionFailureRemovesTheTemporaryFile) {
  const auto input = inputs_ / "mono.wav";
  testing::writeWav(input, 16000, 1, 1600, [](std::uint32_t, std::uint32_t) { return 0.1f; });
  EXPECT_THROW(factory_.makeDiskBackedSource(input, 0), AudioSourceError);
  EXPECT_EQ(entriesIn(temporary_.path()), 0u);
}

TEST(AudioSourceTest, CaseNames) {
  EXPECT_EQ(caseName(AudioSource::microphone), "microphone");
  EXPECT_EQ(caseName(AudioSource::system), "system");
}

}  // namespace audio_sample_source_test
}  // namespace corvane
