#include "platform/audio/wav_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio_file.h"

namespace platform::audio {
namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::int16_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t index) {
  const std::size_t at = 44 + 2 * index;
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

TEST(WavImageTest, EmptyImageIsAHeaderOnly) {
  const auto bytes = pcm16WavImage({}, 16000, false);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(bytes, 4), 36u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(bytes, 16), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(bytes, 40), 0u);
}

TEST(WavImageTest, RatesAndSamples) {
  const std::vector<float> samples{1.0f, -1.0f, 0.5f, -2.0f, 3.0f, NAN, 0.0f};
  const auto bytes = pcm16WavImage(samples, 24000, false);
  EXPECT_EQ(u32(bytes, 24), 24000u);
  EXPECT_EQ(u32(bytes, 28), 48000u);
  EXPECT_EQ(u32(bytes, 40), 14u);
  EXPECT_EQ(u32(bytes, 4), 50u);
  const std::vector<std::int16_t> expected{32767, -32767, 16383, -32767, 32767, 32767, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sampleAt(bytes, i), expected[i]) << i;
}

TEST(WavImageTest, Normalization) {
  const std::vector<float> quiet{0.5f, -0.25f};
  const auto normalized = pcm16WavImage(quiet, 16000, true);
  EXPECT_EQ(sampleAt(normalized, 0), 32767);
  EXPECT_EQ(sampleAt(normalized, 1), -16383);
  const std::vector<float> silence(4, 0.0f);
  const auto zeros = pcm16WavImage(silence, 16000, true);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sampleAt(zeros, i), 0);
}

TEST(WavImageTest, RatesThatDoNotFitAreRefused) {
  EXPECT_THROW(pcm16WavImage({}, -1, false), std::invalid_argument);
  EXPECT_THROW(pcm16WavImage({}, 3e9, false), std::invalid_argument);
  EXPECT_THROW(pcm16WavImage({}, NAN, false), std::invalid_argument);
}

// The image is the file the audio layer's own reader takes, sample for sample.
TEST(WavImageTest, ReadsBackThroughTheFileReader) {
  std::string pattern = (std::filesystem::temp_directory_path() / "sayl-wav-image-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path path = std::filesystem::path(pattern) / "image.wav";
  const std::vector<float> samples{0.5f, -0.25f, 0.0f, -1.0f};
  const auto bytes = pcm16WavImage(samples, 22050, false);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto buffer = AudioFileReader::readAll(path);
  EXPECT_EQ(buffer->sampleRate(), 22050);
  ASSERT_EQ(buffer->frameLength(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(buffer->channelData(0)[i], sampleAt(bytes, i) / 32768.0f) << i;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace platform::audio
