#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/asr/streaming/unified_config.h"
#include "engine/asr/streaming/unified_mel_extractor.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace unified_mel_reference_test {

// Per-band normalisation over the first `valid` frames, in float64, of the numpy reference's
// frame-major log-mel; written band-major like the encoder's input.
constexpr const char* normalisation = R"(
import sys
import numpy as np
bands, valid = int(sys.argv[3]), int(sys.argv[4])
mel = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64).reshape(-1, bands)
out = np.zeros_like(mel)
if valid > 0:
    part = mel[:valid]
    deviation = np.sqrt(((part - part.mean(axis=0)) ** 2).sum(axis=0) / max(valid - 1, 1)) + 1e-5
    out[:valid] = (part - part.mean(axis=0)) / deviation
out.T.astype('<f4').tofile(sys.argv[2])
)";

std::vector<float> readFloats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::vector<float> values(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(float)));
  return values;
}

TEST(UnifiedMelReferenceTest, MatchesNumpyWithPerBandNormalisation) {
  const platform::testing::TemporaryFolder folder;
  const int windowSamples = UnifiedConfig{}.windowSamples();
  std::mt19937 random(9);
  std::normal_distribution<float> noise(0, 0.05f);
  for (const int validSamples : {60000, windowSamples}) {
    SCOPED_TRACE(validSamples);
    std::vector<float> window(static_cast<std::size_t>(windowSamples), 0.0f);
    for (int i = 0; i < validSamples; ++i) {
      window[i] = noise(random) + 0.3f * static_cast<float>(std::sin(i * 2 * M_PI * 440 / 16000)) +
                  0.1f * static_cast<float>(std::sin(i * 2 * M_PI * 3100 / 16000));
    }
    std::ofstream(folder / "window.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(window.data()),
               static_cast<std::streamsize>(window.size() * sizeof(float)));
    std::ofstream(folder / "normalise.py") << normalisation;
    const std::string command =
        std::string("/usr/bin/python3 '") + SAYL_MEL_REFERENCE + "' '" +
        (folder / "window.f32").string() + "' '" + (folder / "raw.f32").string() +
        "' n_mels=128 n_fft=512 win_length=400 preemph=0.97 log_floor=5.96046448e-08"
        " log_mode=additive periodic=0 padding=center last_sample=0 && /usr/bin/python3 '" +
        (folder / "normalise.py").string() + "' '" + (folder / "raw.f32").string() + "' '" +
        (folder / "normalised.f32").string() + "' 128 " + std::to_string(validSamples / 160);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<float> reference = readFloats(folder / "normalised.f32");

    UnifiedMelExtractor extractor(128, windowSamples);
    const UnifiedMelExtractor::Features ours = extractor.extract(window, validSamples);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(ours.mel->count()));
    double worst = 0;
    for (std::int64_t i = 0; i < ours.mel->count(); ++i) {
      worst =
          std::max(worst, std::fabs(ours.mel->value(i) - reference[static_cast<std::size_t>(i)]));
    }
    EXPECT_LT(worst, 5e-3);
  }
}

}  // namespace unified_mel_reference_test
}  // namespace corvane
