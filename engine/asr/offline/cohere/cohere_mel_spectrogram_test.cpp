#include "engine/asr/offline/cohere/cohere_mel_spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace cohere_mel_spectrogram_test {

namespace fs = std::filesystem;
using Mel = CohereMelSpectrogram;

struct Reference {
  int validFrames = 0;
  int frames = 0;
  std::vector<float> mel;  // band-major
};

Reference numpyReference(const std::vector<float>& samples, const fs::path& folder) {
  const auto input = folder / "samples.f32";
  const auto output = folder / "mel.bin";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));
  const std::string command = std::string("/usr/bin/python3 '") + CORVANE_COHERE_MEL_REFERENCE +
                              "' '" + input.string() + "' '" + output.string() + "'";
  Reference reference;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the numpy reference failed: " << command;
    return reference;
  }
  std::ifstream in(output, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  std::int32_t header[2];
  in.read(reinterpret_cast<char*>(header), sizeof header);
  reference.validFrames = header[0];
  reference.frames = header[1];
  reference.mel.resize((bytes - sizeof header) / sizeof(float));
  in.read(reinterpret_cast<char*>(reference.mel.data()),
          static_cast<std::streamsize>(reference.mel.size() * sizeof(float)));
  return reference;
}

// Spoken English from espeak-ng at 16 kHz, or nothing when it cannot be made here.
std::vector<float> spokenSamples(const fs::path& folder) {
  const auto spoken = folder / "spoken.wav";
  const std::string command = "espeak-ng -v en-us -s 160 -w '" + spoken.string() +
                              "' 'The quick brown fox jumps over the lazy dog near the river.'";
  if (std::system(command.c_str()) != 0) return {};
  return AudioConverter().resampleAudioFile(spoken);
}

void expectMatchesReference(const Mel::Output& output, const Reference& reference,
                            const std::string& name) {
  ASSERT_EQ(output.validFrames, reference.validFrames) << name;
  ASSERT_EQ(output.mel.size(), 128u) << name;
  ASSERT_EQ(static_cast<int>(output.mel[0].size()), reference.frames) << name;
  double worst = 0.0;
  for (std::size_t m = 0; m < 128; ++m) {
    for (int t = 0; t < reference.frames; ++t) {
      const double expected =
          reference
              .mel[m * static_cast<std::size_t>(reference.frames) + static_cast<std::size_t>(t)];
      worst = std::max(worst, std::abs(output.mel[m][static_cast<std::size_t>(t)] - expected));
    }
  }
  EXPECT_LT(worst, 2e-3) << name;
}

TEST(CohereMelSpectrogramTest, MatchesNumpyOnNoiseAndSpeech) {
  const platform::testing::TemporaryFolder folder;
  const Mel mel(Mel::Config{});
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> noisy(16000 * 2 + 77);
  for (float& sample : noisy) sample = noise(random);
  expectMatchesReference(mel.compute(noisy), numpyReference(noisy, folder.path()), "noise");

  const std::vector<float> speech = spokenSamples(folder.path());
  if (speech.empty()) GTEST_SKIP() << "espeak-ng or sox missing: speech not compared";
  expectMatchesReference(mel.compute(speech), numpyReference(speech, folder.path()), "speech");
}

TEST(CohereMelSpectrogramTest, SilenceNormalisesToOneValuePerBandAndZeroesThePaddingFrame) {
  const Mel mel(Mel::Config{});
  const auto output = mel.compute(std::vector<float>(16000, 0.0f));
  ASSERT_EQ(output.validFrames, 100);
  ASSERT_EQ(output.mel[0].size(), 101u);
  for (const auto& band : output.mel) {
    for (int t = 1; t < 100; ++t) EXPECT_EQ(band[t], band[0]);
    EXPECT_LT(std::abs(band[0]), 1e-3f);
    EXPECT_EQ(band[100], 0.0f);
  }
}

TEST(CohereMelSpectrogramTest, ShortInputsHaveFewOrNoValidFrames) {
  const Mel mel(Mel::Config{});
  struct Case {
    std::size_t samples;
    int validFrames;
    std::size_t frames;
  };
  for (const Case c : {Case{0, 0, 1}, Case{159, 0, 1}, Case{160, 1, 2}, Case{319, 1, 2}}) {
    const auto output = mel.compute(std::vector<float>(c.samples, 0.25f));
    EXPECT_EQ(output.validFrames, c.validFrames) << c.samples;
    ASSERT_EQ(output.mel[0].size(), c.frames) << c.samples;
    for (const auto& band : output.mel) {
      EXPECT_EQ(band.back(), 0.0f);
      // A single valid frame is not normalised: its raw log energy stays.
      if (c.validFrames == 1) {
        EXPECT_LT(band[0], 0.0f);
      }
    }
  }
}

TEST(CohereMelSpectrogramTest, WindowSitsInTheMiddleOfTheFrame) {
  const Mel mel(Mel::Config{});
  ASSERT_EQ(mel.nFFT(), 512);
  const auto& window = mel.paddedWindow();
  for (int i = 0; i < 56; ++i) {
    EXPECT_EQ(window[i], 0.0f);
    EXPECT_EQ(window[511 - i], 0.0f);
  }
  EXPECT_EQ(window[56], 0.0f);
  EXPECT_GT(window[57], 0.0f);
  EXPECT_NEAR(window[56 + 200], 1.0f, 1e-4f);
}

TEST(CohereMelSpectrogramTest, PadOrTruncateBringsEveryRowToTheTarget) {
  const Mel mel(Mel::Config{});
  const auto long35 = mel.compute(std::vector<float>(560000, 0.01f));
  ASSERT_EQ(long35.mel[0].size(), 3501u);
  const auto cut = long35.padOrTruncate(3500);
  EXPECT_EQ(cut.mel[127].size(), 3500u);
  EXPECT_EQ(cut.validFrames, 3500);
  const auto padded = mel.compute(std::vector<float>(16000, 0.01f)).padOrTruncate(3500);
  EXPECT_EQ(padded.mel[0].size(), 3500u);
  EXPECT_EQ(padded.validFrames, 100);
  EXPECT_EQ(padded.mel[0][3499], 0.0f);
  EXPECT_EQ(Mel::Output{}.padOrTruncate(3500).validFrames, 0);
}

TEST(CohereMelSpectrogramTest, ImpossibleConfigurationsFailAtConstruction) {
  for (const int hop : {0, -160}) {
    Mel::Config config;
    config.hopLength = hop;
    EXPECT_THROW(Mel{config}, CohereAsrError) << hop;
  }
  Mel::Config tiny;
  tiny.winLength = 1;
  EXPECT_THROW(Mel{tiny}, CohereAsrError);
}

}  // namespace cohere_mel_spectrogram_test
}  // namespace corvane
