#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ml/ml_multi_array.h"
#include "whisper/decoding/audio_window.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/testing/whisper_test_models.h"

namespace whisper_mel_speech_test {
namespace {

// testdata/speech_mel: espeak-ng speech at 16 kHz (speech.s16) and the first frames of its
// log-mel window as torch.stft with the Slaney filter bank computes them
// (tools/whisper/whisper_mel_torch_reference.py, 80 and 128 bands).
const std::filesystem::path kFixtures = LARKSPUR_SPEECH_MEL_FIXTURES;
constexpr std::int64_t kFrames = 400;

template <typename Value>
std::vector<Value> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Value> values(std::filesystem::file_size(path) / sizeof(Value));
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(Value)));
  return values;
}

struct MelCase {
  std::filesystem::path modelFolder;
  std::int64_t bands;
  const char* reference;
};

TEST(WhisperMelOfSpeech, MatchesTorchStftWithTheSlaneyFilterBank) {
  const MelCase cases[] = {
      {larkspur::testing::whisperTestModelsFolder(), 80, "mel80.f32"},
      {std::filesystem::path(LARKSPUR_WHISPER_LAYOUT_MODELS) / "v3", 128, "mel128.f32"},
  };
  const auto speech = readAll<std::int16_t>(kFixtures / "speech.s16");
  std::vector<float> samples(speech.size());
  std::transform(speech.begin(), speech.end(), samples.begin(),
                 [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; });
  for (const auto& melCase : cases) {
    SCOPED_TRACE(melCase.reference);
    larkspur::FeatureExtractor extractor;
    extractor.loadModel(melCase.modelFolder / "MelSpectrogram.mlmodelc",
                        platform::ml::MLComputeUnits::cpuOnly, false);
    const auto expected = readAll<float>(kFixtures / melCase.reference);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(melCase.bands * kFrames));
    const auto mel = extractor.logMelSpectrogram(larkspur::padOrTrimAudio(samples, 0, 480000), {});
    double largest = 0;
    for (std::int64_t band = 0; band < melCase.bands; ++band) {
      for (std::int64_t frame = 0; frame < kFrames; ++frame) {
        const std::int64_t at[] = {0, band, 0, frame};
        largest = std::max(largest, std::abs(mel->value(at) - expected[band * kFrames + frame]));
      }
    }
    // Half precision holds values near 2 to within 0.001.
    EXPECT_LT(largest, 0.002);
  }
}

}  // namespace
}  // namespace whisper_mel_speech_test
