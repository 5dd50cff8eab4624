#include "engine/enhancement/local_vqe_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/enhancement/local_vqe_error.h"
#include "engine/models/model_names.h"
#include "platform/audio/wav_image.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace local_vqe_manager_test {

std::vector<float> pattern(std::size_t count, float scale) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = scale * static_cast<float>((i * 37) % 200) / 200.0f - 0.25f;
  }
  return samples;
}

TEST(LocalVqeManagerTest, WholeSignalsComeBackAsLongAsTheyWent) {
  for (const LocalVqeChunk chunk : {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}) {
    LocalVqeConfig config;
    config.chunk = chunk;
    const auto manager = LocalVqeManager::fromDirectory(config, SAYL_LOCAL_VQE_TEST_MODELS);
    EXPECT_TRUE(manager->isAvailable());
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                                     std::size_t{4096}, std::size_t{9000}}) {
      const std::vector<float> mic = pattern(length, 1.0f);
      EXPECT_EQ(manager->process(mic), mic) << length;
      EXPECT_EQ(manager->process(mic, pattern(length, 0.5f)), mic) << length;
    }
  }
}

TEST(LocalVqeManagerTest, TheDefaultConfigurationStreamsInBlocksOf4096) {
  EXPECT_EQ(LocalVqeConfig::defaultConfig().variant, LocalVqeVariant::v13);
  EXPECT_EQ(LocalVqeConfig::defaultConfig().computeUnits, platform::ml::MLComputeUnits::cpuOnly);
  const auto manager =
      LocalVqeManager::fromDirectory(LocalVqeConfig::defaultConfig(), SAYL_LOCAL_VQE_TEST_MODELS);
  EXPECT_EQ(manager->makeStream()->samplesPerCall(), 4096);
  EXPECT_EQ(samplesPerCall(LocalVqeChunk::realtime16ms), 256);
  EXPECT_EQ(framesPerCall(LocalVqeChunk::batch256ms), 16);
  EXPECT_EQ(rawValue(LocalVqeVariant::v12), "v1.2");
  EXPECT_EQ(localVqeChunkFromRawValue("16ms"), LocalVqeChunk::realtime16ms);
  EXPECT_EQ(localVqeVariantFromRawValue("v1.4"), std::nullopt);
}

TEST(LocalVqeManagerTest, RefusalsNameWhatIsWrong) {
  platform::testing::TemporaryFolder empty;
  try {
    LocalVqeManager::fromDirectory(LocalVqeConfig::defaultConfig(), empty.path());
    FAIL() << "loaded";
  } catch (const LocalVqeError& error) {
    const std::string expected =
        "Failed to load LocalVQE model: " + (empty / "localvqe-v1.3-4.8M-256ms.mlmodelc").string();
    EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
  }
  const auto manager =
      LocalVqeManager::fromDirectory(LocalVqeConfig::defaultConfig(), SAYL_LOCAL_VQE_TEST_MODELS);
  try {
    manager->process(pattern(100, 1.0f), pattern(99, 1.0f));
    FAIL() << "accepted";
  } catch (const LocalVqeError& error) {
    EXPECT_EQ(error.kind(), LocalVqeErrorKind::lengthMismatch);
  }
  const LocalVqeManager unloaded(LocalVqeConfig::defaultConfig(), nullptr);
  EXPECT_FALSE(unloaded.isAvailable());
  EXPECT_THROW(unloaded.makeStream(), LocalVqeError);
  EXPECT_THROW(unloaded.process(pattern(10, 1.0f)), LocalVqeError);
}

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
  const std::vector<std::uint8_t> bytes = platform::audio::pcm16WavImage(samples, 16000.0, false);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(LocalVqeManagerTest, FilesAreReadAtTheModelRateWithTheReferenceFitted) {
  platform::testing::TemporaryFolder folder;
  const std::vector<float> mic = pattern(5000, 1.0f);
  writeWav(folder / "mic.wav", mic);
  writeWav(folder / "long.wav", pattern(9000, 0.5f));
  writeWav(folder / "short.wav", pattern(10, 0.5f));
  const auto manager =
      LocalVqeManager::fromDirectory(LocalVqeConfig::defaultConfig(), SAYL_LOCAL_VQE_TEST_MODELS);
  const std::vector<float> alone = manager->process(folder / "mic.wav", std::nullopt);
  ASSERT_EQ(alone.size(), mic.size());
  EXPECT_EQ(manager->process(folder / "mic.wav", folder / "long.wav"), alone);
  EXPECT_EQ(manager->process(folder / "mic.wav", folder / "short.wav"), alone);
}

// Multiples of 1/64 within [-1, 1]: their sums and differences are exact.
std::vector<float> steps(std::size_t count, std::size_t stride) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(static_cast<int>((i * stride) % 65) - 32) / 64.0f;
  }
  return samples;
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> result(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) result[i] = a[i] - (i < b.size() ? b[i] : 0.0f);
  return result;
}

// The v1.2 tiny models take the reference away from the microphone signal, so the reference the
// manager feeds shows in what it returns.
TEST(LocalVqeManagerTest, TheReferenceReachesTheModelSampleForSample) {
  for (const LocalVqeChunk chunk : {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}) {
    LocalVqeConfig config;
    config.variant = LocalVqeVariant::v12;
    config.chunk = chunk;
    const auto manager = LocalVqeManager::fromDirectory(config, SAYL_LOCAL_VQE_TEST_MODELS);
    const std::vector<float> mic = steps(9000, 5);
    const std::vector<float> reference = steps(9000, 3);
    EXPECT_EQ(manager->process(mic, reference), difference(mic, reference));
    EXPECT_EQ(manager->process(mic), mic) << "zeros stand in for no reference";
  }

  platform::testing::TemporaryFolder folder;
  const std::vector<float> mic = steps(5000, 5);
  const std::vector<float> longer = steps(9000, 3);
  const std::vector<float> shorter = steps(10, 7);
  writeWav(folder / "mic.wav", mic);
  writeWav(folder / "long.wav", longer);
  writeWav(folder / "short.wav", shorter);
  LocalVqeConfig config;
  config.variant = LocalVqeVariant::v12;
  const auto manager = LocalVqeManager::fromDirectory(config, SAYL_LOCAL_VQE_TEST_MODELS);
  // Read back from 16-bit files: within a step of the quantiser each.
  const auto expectNear = [](const std::vector<float>& actual, const std::vector<float>& expected,
                             const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_NEAR(actual[i], expected[i], 2.0 / 32768.0) << name << " " << i;
    }
  };
  expectNear(manager->process(folder / "mic.wav", folder / "long.wav"), difference(mic, longer),
             "a longer reference is cut");
  expectNear(manager->process(folder / "mic.wav", folder / "short.wav"), difference(mic, shorter),
             "a shorter reference is padded with zeros");
}

}  // namespace local_vqe_manager_test
}  // namespace corvane
