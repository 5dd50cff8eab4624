#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_native_source.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_v3_native_source_test {

namespace fs = std::filesystem;

const fs::path kReferences = fs::path(SAYL_KOKORO_V3_TEST_MODELS) / "native";

std::vector<float> readFloats(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(stream), {}};
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

KokoroAneV3NativeSource::Parameters plainParameters() {
  KokoroAneV3NativeSource::Parameters parameters;
  parameters.linearWeights.assign(9, 1.0F);
  parameters.linearBias = 0.0F;
  parameters.realBasis.assign(220, 0.0F);
  parameters.imagBasis.assign(220, 0.0F);
  return parameters;
}

std::string parametersJSON(std::size_t weights, std::size_t basis, const std::string& bias) {
  const auto list = [](std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "0.5" : ",0.5";
    return text + "]";
  };
  return "{\"linear_weights\":" + list(weights) + ",\"linear_bias\":" + bias +
         ",\"real_basis\":" + list(basis) + ",\"imag_basis\":" + list(220) + "}";
}

// Phases of two values of one bin, compared on the circle.
float phaseDistance(float a, float b) {
  const float difference = std::remainder(a - b, 2.0F * std::numbers::pi_v<float>);
  return std::abs(difference);
}

class NativeSourceReference : public ::testing::TestWithParam<const char*> {};

TEST_P(NativeSourceReference, HarmonicSourceMatchesTheFloat32Transcription) {
  const auto source = KokoroAneV3NativeSource::load(kReferences / "native-source.json");
  const auto f0 = readFloats(kReferences / (std::string("f0_") + GetParam() + ".f32"));
  const auto expected = readFloats(kReferences / (std::string("harmonic_") + GetParam() + ".f32"));
  const auto actual = source.harmonicSource(f0);
  ASSERT_EQ(actual.size(), f0.size() * 300);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t t = 0; t < actual.size(); ++t) {
    ASSERT_NEAR(actual[t], expected[t], 2e-5F) << "sample " << t;
  }
}

TEST_P(NativeSourceReference, SpectrumMatchesTheShortTimeTransformByDefinition) {
  const auto source = KokoroAneV3NativeSource::load(kReferences / "native-source.json");
  const auto waveform = readFloats(kReferences / (std::string("harmonic_") + GetParam() + ".f32"));
  const auto expected = readFloats(kReferences / (std::string("stft_") + GetParam() + ".f32"));
  const auto actual = source.sourceSpectrum(waveform);
  const std::size_t columns = waveform.size() / 5 + 1;
  ASSERT_EQ(actual.size(), 22 * columns);
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t bin = 0; bin < 11; ++bin) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t magnitude = bin * columns + column;
      const std::size_t phase = (11 + bin) * columns + column;
      ASSERT_NEAR(actual[magnitude], expected[magnitude], 1e-4F) << bin << "," << column;
      // A phase means something only where there is energy.
      if (expected[magnitude] > 1e-3F) {
        ASSERT_LT(phaseDistance(actual[phase], expected[phase]), 2e-3F) << bin << "," << column;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, NativeSourceReference,
                         ::testing::Values("voiced", "mixed", "single", "long"));

TEST(KokoroAneV3NativeSource, VoicedSourcePeaksAtTheHarmonicsOfItsF0) {
  auto parameters = plainParameters();
  parameters.linearWeights = {1.0F, 0.8F, 0.6F, 0.5F, 0.4F, 0.3F, 0.3F, 0.2F, 0.2F};
  const KokoroAneV3NativeSource source(parameters);
  constexpr float kF0 = 250.0F;
  const auto waveform = source.harmonicSource(std::vector<float>(96, kF0));
  // The periodogram at a frequency, over a whole number of F0 periods.
  const auto power = [&](double frequency) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t t = 0; t < waveform.size(); ++t) {
      const double angle = 2.0 * std::numbers::pi * frequency * static_cast<double>(t) / 24000.0;
      re += waveform[t] * std::cos(angle);
      im -= waveform[t] * std::sin(angle);
    }
    return (re * re + im * im) / static_cast<double>(waveform.size());
  };
  for (int h = 1; h <= 9; ++h) {
    const double peak = power(h * kF0);
    EXPECT_GT(peak, 100.0 * power((h + 0.5) * kF0)) << "harmonic " << h;
    EXPECT_GT(peak, 100.0 * power((h - 0.5) * kF0)) << "harmonic " << h;
  }
}

TEST(KokoroAneV3NativeSource, UnvoicedFramesGiveOneConstant) {
  auto parameters = plainParameters();
  parameters.linearWeights = {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F};
  parameters.linearBias = 0.25F;
  const KokoroAneV3NativeSource source(parameters);
  // F0 of exactly 10 is unvoiced.
  const auto waveform = source.harmonicSource(std::vector<float>{0.0F, 10.0F, 3.0F});
  float sum = 0.25F;
  for (const float weight : parameters.linearWeights) sum = (0.033333335F * 0.01F) * weight + sum;
  for (const float sample : waveform) ASSERT_FLOAT_EQ(sample, std::tanh(sum));
}

TEST(KokoroAneV3NativeSource, OneFrameUsesItsFramePhaseForEverySample) {
  auto parameters = plainParameters();
  parameters.linearWeights = {1.0F, 0, 0, 0, 0, 0, 0, 0, 0};
  const KokoroAneV3NativeSource source(parameters);
  const auto waveform = source.harmonicSource(std::vector<float>{200.0F});
  ASSERT_EQ(waveform.size(), 300U);
  for (const float sample : waveform) ASSERT_EQ(sample, waveform.front());
}

TEST(KokoroAneV3NativeSource, RejectsFrameCountsAndValuesOutsideItsRange) {
  const KokoroAneV3NativeSource source(plainParameters());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> rejected{
      {}, std::vector<float>(4001, 100.0F), {100.0F, nan}, {infinity}};
  for (const auto& f0 : rejected) {
    try {
      source.harmonicSource(f0);
      ADD_FAILURE() << f0.size() << " frames accepted";
    } catch (const KokoroAneV3Error& error) {
      EXPECT_EQ(error.kind(), KokoroAneV3ErrorKind::invalidInput);
      EXPECT_STREQ(error.what(), "Expected 1...4000 finite F0 frames");
    }
  }
  EXPECT_EQ(source.harmonicSource(std::vector<float>(4000, 100.0F)).size(), 1200000U);
}

TEST(KokoroAneV3NativeSource, SpectrumFramesFollowTheHop) {
  const KokoroAneV3NativeSource source(plainParameters());
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 1}, {4, 1}, {5, 2}, {600, 121}};
  for (const auto& [samples, frames] : cases) {
    EXPECT_EQ(source.sourceSpectrum(std::vector<float>(samples, 0.5F)).size(), 22 * frames)
        << samples;
  }
  for (const std::vector<float>& waveform :
       {std::vector<float>{}, std::vector<float>{0.0F, std::numeric_limits<float>::infinity()}}) {
    EXPECT_THROW(source.sourceSpectrum(waveform), KokoroAneV3Error);
  }
}

TEST(KokoroAneV3NativeSource, FirstAndLastBinsHaveNoImaginaryPart) {
  auto parameters = plainParameters();
  for (std::size_t r = 0; r < 20; ++r) {
    parameters.realBasis[r] = 1.0F;         // bin 0 sums the frame
    parameters.realBasis[200 + r] = -1.0F;  // bin 10 negates it
    parameters.imagBasis[r] = 0.7F;         // ignored for bins 0 and 10
    parameters.imagBasis[200 + r] = -0.3F;
  }
  const KokoroAneV3NativeSource source(parameters);
  const auto spectrum = source.sourceSpectrum(std::vector<float>(10, 0.25F));
  const std::size_t columns = 3;
  for (std::size_t column = 0; column < columns; ++column) {
    EXPECT_FLOAT_EQ(spectrum[(11 + 0) * columns + column], 0.0F);
    EXPECT_FLOAT_EQ(spectrum[(11 + 10) * columns + column], std::numbers::pi_v<float>);
    EXPECT_NEAR(spectrum[0 * columns + column], 5.0F, 1e-5F);
  }
}

TEST(KokoroAneV3NativeSource, RejectsParametersOfTheWrongShape) {
  platform::testing::TemporaryFolder folder;
  const auto write = [&](const std::string& text) {
    const fs::path file = folder.path() / "native-source.json";
    std::ofstream(file) << text;
    return file;
  };
  for (const auto& text : {parametersJSON(8, 220, "0.1"), parametersJSON(9, 221, "0.1")}) {
    try {
      KokoroAneV3NativeSource::load(write(text));
      ADD_FAILURE() << text;
    } catch (const KokoroAneV3Error& error) {
      EXPECT_STREQ(error.what(), "Invalid native source parameters");
    }
  }
  auto parameters = plainParameters();
  parameters.linearBias = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(KokoroAneV3NativeSource{parameters}, KokoroAneV3Error);
  EXPECT_THROW(KokoroAneV3NativeSource::load(write("not json")), platform::json::JsonError);
  EXPECT_EQ(KokoroAneV3NativeSource::load(write(parametersJSON(9, 220, "0.1")))
                .parameters()
                .linearWeights.size(),
            9U);
}

}  // namespace kokoro_ane_v3_native_source_test
}  // namespace corvane
