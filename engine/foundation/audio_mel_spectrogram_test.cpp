#include "engine/foundation/audio_mel_spectrogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/foundation/testing/mel_reference.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Mel = AudioMelSpectrogram;

constexpr float kStandardFloor = 5.9604645e-8f;

std::vector<float> noiseAndTones(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    samples[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t) +
                                    0.2 * std::sin(2 * M_PI * 2750 * t)) +
                 noise(random);
  }
  return samples;
}

TEST(AudioMelSpectrogramTest, FrameCountsAndPadding) {
  Mel mel;
  const std::vector<float> second(16000, 0.1f);
  const auto centred = mel.computeFlat(second);
  EXPECT_EQ(centred.frameCount, 101);
  EXPECT_EQ(centred.paddedFrameCount, 101);
  EXPECT_EQ(centred.features.size(), 101u * 128u);

  const std::vector<float> window(400, 0.1f);
  EXPECT_EQ(mel.computeFlat(window, 0, Mel::PaddingMode::prePadded).frameCount, 1);
  const std::vector<float> short300(300, 0.1f);
  const auto empty = mel.computeFlat(short300, 0, Mel::PaddingMode::prePadded);
  EXPECT_EQ(empty.frameCount, 0);
  EXPECT_EQ(empty.paddedFrameCount, 1);
  EXPECT_EQ(empty.features, std::vector<float>(128, 0.0f));

  const auto nothing = mel.computeFlat({});
  EXPECT_EQ(nothing.frameCount, 0);
  EXPECT_EQ(nothing.features.size(), 128u);
}

TEST(AudioMelSpectrogramTest, PadToRoundsTheFrameCountUpWithZeroColumns) {
  Mel mel(16000, 128, 512, 160, 400, 4);
  const auto samples = noiseAndTones(16000, 1);
  const auto result = mel.computeFlat(samples);
  EXPECT_EQ(result.frameCount, 101);
  EXPECT_EQ(result.paddedFrameCount, 104);
  for (std::size_t i = 101 * 128; i < result.features.size(); ++i) {
    ASSERT_EQ(result.features[i], 0.0f);
  }
  for (const int padTo : {0, -3, 1}) EXPECT_EQ(Mel(16000, 128, 512, 160, 400, padTo).padTo(), 1);
}

TEST(AudioMelSpectrogramTest, ExplicitFrameCountPastTheAudioGivesTheFloor) {
  Mel mel;
  const auto samples = noiseAndTones(1600, 2);
  const auto result = mel.computeFlat(samples, 0, Mel::PaddingMode::center, 40);
  EXPECT_EQ(result.frameCount, 40);
  for (std::size_t m = 0; m < 128; ++m) {
    EXPECT_FLOAT_EQ(result.features[39 * 128 + m], std::log(kStandardFloor));
  }
}

TEST(AudioMelSpectrogramTest, PrePaddedBlocksNearOneWindowGiveAFrameOnlyWhenAWindowStartsInThem) {
  struct Case {
    int samples;
    int frames;
  };
  // nFFT 512, hop 160: a block one hop short of a window starts none; one sample short of a
  // window still starts one, whose missing sample is zero.
  const Case cases[] = {{512, 1}, {511, 1}, {352, 0}, {353, 1}, {672, 2}, {671, 1}};
  Mel mel(16000, 32, 512, 160, 400, 1, 0.0f, 1e-10f, Mel::LogFloorMode::clamped, true);
  const auto signal = noiseAndTones(672, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    const std::span<const float> block(signal.data(), static_cast<std::size_t>(c.samples));
    const auto result = mel.computeFlat(block, 0, Mel::PaddingMode::prePadded);
    EXPECT_EQ(result.frameCount, c.frames);
    EXPECT_EQ(result.paddedFrameCount, std::max(1, c.frames));
    if (c.frames == 0) {
      EXPECT_EQ(result.features, std::vector<float>(32, 0.0f));
    }
  }
  // The zero past the end is what the frame holds: the same block with the zero written out.
  std::vector<float> completed(signal.begin(), signal.begin() + 511);
  const auto partial = mel.computeFlat(completed, 0, Mel::PaddingMode::prePadded).features;
  completed.push_back(0.0f);
  EXPECT_EQ(partial, mel.computeFlat(completed, 0, Mel::PaddingMode::prePadded).features);
}

TEST(AudioMelSpectrogramTest, FramesPastTheSignalReadTheClampedFloor) {
  Mel mel(16000, 32, 512, 160, 400, 1, 0.0f, 1e-10f, Mel::LogFloorMode::clamped, true);
  const auto samples = noiseAndTones(512, 6);
  const auto result = mel.computeFlat(samples, 0, Mel::PaddingMode::prePadded, 6);
  ASSERT_EQ(result.frameCount, 6);
  for (std::size_t m = 0; m < 32; ++m) EXPECT_FLOAT_EQ(result.features[5 * 32 + m], -23.02585f);
}

TEST(AudioMelSpectrogramTest, WithoutPreEmphasisTheSampleBeforeTheBlockIsNeverRead) {
  Mel mel(16000, 32, 512, 160, 400, 1, 0.0f, 1e-10f, Mel::LogFloorMode::clamped, true);
  const auto samples = noiseAndTones(1600, 8);
  const auto plain = mel.computeFlat(samples, 0).features;
  for (const float before :
       {0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(mel.computeFlat(samples, before).features, plain);
  }
}

TEST(AudioMelSpectrogramTest, PreEmphasisCarriesAcrossChunks) {
  Mel mel;
  const auto whole = noiseAndTones(4000, 3);
  const std::size_t split = 1600;  // ten hops
  const auto all = mel.computeFlat(whole, 0, Mel::PaddingMode::prePadded);
  ASSERT_EQ(all.frameCount, 22);
  const std::span<const float> tail(whole.data() + split, whole.size() - split);
  const auto continued = mel.computeFlat(tail, whole[split - 1], Mel::PaddingMode::prePadded);
  ASSERT_EQ(continued.frameCount, 12);
  const std::vector<float> expected(all.features.begin() + 10 * 128, all.features.end());
  EXPECT_EQ(continued.features, expected);

  // With centre padding the chunk's first sample reaches frame 1, so the previous sample shows.
  const auto centred = mel.computeFlat(tail, whole[split - 1]);
  const auto restarted = mel.computeFlat(tail, 0);
  EXPECT_NE(std::vector<float>(centred.features.begin() + 128, centred.features.begin() + 256),
            std::vector<float>(restarted.features.begin() + 128, restarted.features.begin() + 256));
  const auto wholeCentred = mel.computeFlat(whole);
  EXPECT_EQ(
      std::vector<float>(centred.features.begin() + 2 * 128, centred.features.end()),
      std::vector<float>(wholeCentred.features.begin() + 12 * 128, wholeCentred.features.end()));
}

TEST(AudioMelSpectrogramTest, TransposedLayoutHoldsTheSameValues) {
  Mel mel(16000, 64, 512, 160, 400, 8);
  const auto samples = noiseAndTones(8000, 4);
  const auto rows = mel.computeFlat(samples, 0.25f);
  const auto columns = mel.computeFlatTransposed(samples, 0.25f);
  ASSERT_EQ(rows.frameCount, columns.frameCount);
  ASSERT_EQ(columns.paddedFrameCount, 56);
  for (int t = 0; t < rows.frameCount; ++t) {
    for (int m = 0; m < 64; ++m) {
      ASSERT_EQ(rows.features[t * 64 + m], columns.features[m * 56 + t]);
    }
  }
}

TEST(AudioMelSpectrogramTest, HannWindows) {
  const auto symmetric = Mel::createHannWindow(400, false);
  EXPECT_EQ(symmetric[0], 0.0f);
  EXPECT_NEAR(symmetric[399], 0.0f, 1e-6);
  EXPECT_EQ(symmetric[199], symmetric[200]);
  EXPECT_NEAR(symmetric[199], 0.9999845f, 1e-6);
  EXPECT_EQ(*std::max_element(symmetric.begin(), symmetric.end()), symmetric[199]);
  const auto periodic = Mel::createHannWindow(400, true);
  EXPECT_EQ(periodic[0], 0.0f);
  EXPECT_NEAR(periodic[200], 1.0f, 1e-7);
  EXPECT_TRUE(Mel::createHannWindow(0, false).empty());
}

TEST(AudioMelSpectrogramTest, FilterBankShapeAndBounds) {
  const auto filters = Mel::createMelFilterbank(512, 128, 16000, 0, 8000);
  ASSERT_EQ(filters.size(), 128u);
  for (const auto& filter : filters) {
    ASSERT_EQ(filter.size(), 257u);
    float peak = 0;
    for (const float weight : filter) {
      EXPECT_GE(weight, 0.0f);
      peak = std::max(peak, weight);
    }
    EXPECT_GT(peak, 0.0f);
  }
  Mel mel;
  EXPECT_EQ(mel.melFilterbankFlat().size(), 128u * 257u);
  EXPECT_EQ(mel.melFilterbankFlat()[5 * 257 + 7], mel.melFilterbank()[5][7]);
  EXPECT_EQ(mel.fMax(), 8000.0f);
}

// The speech synthesizers' prompt encoders read HTK bands that peak at 1.
TEST(AudioMelSpectrogramTest, HtkBandsWithoutAreaNormalisation) {
  const auto htk = Mel::createMelFilterbank(2048, 80, 24000, 0, 12000, Mel::MelScale::htk,
                                            Mel::MelNormalization::none);
  const auto area = Mel::createMelFilterbank(2048, 80, 24000, 0, 12000, Mel::MelScale::htk,
                                             Mel::MelNormalization::area);
  ASSERT_EQ(htk.size(), 80u);
  for (std::size_t m = 0; m < htk.size(); ++m) {
    ASSERT_EQ(htk[m].size(), 1025u);
    const float peak = *std::max_element(htk[m].begin(), htk[m].end());
    EXPECT_LE(peak, 1.0f) << m;
    EXPECT_GT(peak, 0.5f) << m;
    // Area normalisation scales a band as a whole.
    const std::size_t top =
        static_cast<std::size_t>(std::max_element(htk[m].begin(), htk[m].end()) - htk[m].begin());
    const float factor = area[m][top] / htk[m][top];
    for (std::size_t j = 0; j < htk[m].size(); ++j) {
      ASSERT_NEAR(area[m][j], htk[m][j] * factor, 1e-6f * factor) << m << " " << j;
    }
  }
  // 1000 Hz is 1000 mel on HTK's scale: with edges every 100 mel up to 2000 mel (3428.5 Hz) and
  // bins 1 Hz apart, the tenth band (900, 1000 and 1100 mel) peaks at bin 1000.
  const float top = static_cast<float>(700.0 * (std::pow(10.0, 2000.0 / 2595.0) - 1.0));
  const auto hertz = Mel::createMelFilterbank(16000, 19, 16000, 0, top, Mel::MelScale::htk,
                                              Mel::MelNormalization::none);
  const auto peak = std::max_element(hertz[9].begin(), hertz[9].end()) - hertz[9].begin();
  EXPECT_NEAR(static_cast<double>(peak), 1000.0, 1.0);
}

TEST(AudioMelSpectrogramTest, ReflectPadMirrorsWithoutTheEdgeSample) {
  const std::vector<float> abc{1, 2, 3};
  EXPECT_EQ(Mel::reflectPad(abc, 2), (std::vector<float>{3, 2, 1, 2, 3, 2, 1}));
  EXPECT_EQ(Mel::reflectPad(abc, 0), abc);
  // Shorter than the padding: the far end repeats.
  EXPECT_EQ(Mel::reflectPad(abc, 4), (std::vector<float>{3, 3, 3, 2, 1, 2, 3, 2, 1, 1, 1}));
  EXPECT_EQ(Mel::reflectPad(std::vector<float>{5}, 2), (std::vector<float>{5, 5, 5, 5, 5}));
  EXPECT_EQ(Mel::reflectPad({}, 2), (std::vector<float>(4, 0.0f)));
}

// Reflect padding is the centred frames of the mirrored signal, in either layout.
TEST(AudioMelSpectrogramTest, ReflectPaddingFramesTheMirroredSignal) {
  Mel::Options options;
  options.sampleRate = 24000;
  options.nMels = 20;
  options.nFFT = 256;
  options.hopLength = 64;
  options.winLength = 256;
  options.preemph = 0;
  options.windowPeriodic = true;
  options.melScale = Mel::MelScale::htk;
  options.melNormalization = Mel::MelNormalization::none;
  Mel mel(options);
  const auto samples = noiseAndTones(1000, 9);
  const auto reflected = mel.computeFlat(samples, 0, Mel::PaddingMode::reflect);
  const auto explicitly =
      mel.computeFlat(Mel::reflectPad(samples, 128), 0, Mel::PaddingMode::prePadded);
  ASSERT_EQ(reflected.frameCount, 1000 / 64 + 1);
  EXPECT_EQ(reflected.features, explicitly.features);
  const auto rows = mel.computeFlatTransposed(samples, 0, Mel::PaddingMode::reflect, 5);
  ASSERT_EQ(rows.frameCount, 5);
  for (std::size_t t = 0; t < 5; ++t) {
    for (std::size_t m = 0; m < 20; ++m) {
      ASSERT_EQ(rows.features[m * 5 + t], reflected.features[t * 20 + m]);
    }
  }

  // Frame 3 by hand: window, power spectrum, bands, log.
  const std::vector<float> padded = Mel::reflectPad(samples, 128);
  for (std::size_t k = 0; k < 256; ++k) mel.frame()[k] = padded[3 * 64 + k] * mel.hannWindow()[k];
  mel.computePowerSpectrum();
  for (std::size_t m = 0; m < 20; ++m) {
    double energy = 0;
    for (std::size_t j = 0; j < mel.powerSpec().size(); ++j) {
      energy += mel.melFilterbank()[m][j] * mel.powerSpec()[j];
    }
    EXPECT_NEAR(reflected.features[3 * 20 + m], std::log(energy + mel.logFloor()), 1e-4) << m;
  }
}

// Without pre-emphasis the frames read the audio where they lie inside it, and put the padding
// together only at its edges: the features are those of the padded signal written out, whatever
// the padding, a signal shorter than it, and frames asked for past the end.
TEST(AudioMelSpectrogramTest, FramesWithoutPreEmphasisReadThePaddedSignal) {
  Mel::Options options;
  options.nMels = 20;
  options.nFFT = 256;
  options.hopLength = 64;
  options.winLength = 200;
  options.preemph = 0;
  Mel mel(options);
  for (const std::size_t length : {1000u, 300u, 90u, 1u}) {
    SCOPED_TRACE(length);
    const auto samples = noiseAndTones(length, 11);
    std::vector<float> zeroPadded(128, 0.0f);
    zeroPadded.insert(zeroPadded.end(), samples.begin(), samples.end());
    zeroPadded.resize(zeroPadded.size() + 128, 0.0f);
    const struct {
      Mel::PaddingMode mode;
      std::vector<float> padded;
    } paddings[] = {{Mel::PaddingMode::center, zeroPadded},
                    {Mel::PaddingMode::reflect, Mel::reflectPad(samples, 128)}};
    for (const auto& [mode, padded] : paddings) {
      for (const int frames :
           {static_cast<int>(length) / 64 + 1, static_cast<int>(length) / 64 + 4}) {
        EXPECT_EQ(mel.computeFlat(samples, 0, mode, frames).features,
                  mel.computeFlat(padded, 0, Mel::PaddingMode::prePadded, frames).features)
            << static_cast<int>(mode) << " " << frames;
      }
    }
  }
}

TEST(AudioMelSpectrogramTest, ClampedFloorAtExactlyTheFloor) {
  Mel mel(16000, 8, 512, 160, 400, 1, 0, 1e-10f, Mel::LogFloorMode::clamped, true);
  const std::vector<float> silence(1600, 0.0f);
  const auto result = mel.computeFlat(silence);
  for (const float value : result.features) EXPECT_FLOAT_EQ(value, std::log(1e-10f));
}

TEST(AudioMelSpectrogramTest, NestedFormHasNoPadding) {
  Mel mel(16000, 32);
  const auto samples = noiseAndTones(1000, 5);
  const auto nested = mel.compute(samples);
  EXPECT_EQ(nested.frameCount, (1000 - 400) / 160 + 1);
  ASSERT_EQ(nested.features.size(), 1u);
  ASSERT_EQ(nested.features[0].size(), 32u);
  EXPECT_EQ(nested.features[0][0].size(), 4u);
  EXPECT_EQ(mel.compute(std::vector<float>(399, 0.1f)).frameCount, 1);
  const auto tooShort = mel.compute(std::vector<float>(200, 0.1f));
  EXPECT_EQ(tooShort.frameCount, 0);
  EXPECT_TRUE(tooShort.features.empty());
}

TEST(AudioMelSpectrogramTest, NoTransformLeavesThePowerSpectrumZero) {
  Mel mel(16000, 8, 0, 160, 0);
  EXPECT_FALSE(mel.hasTransform());
  const auto result = mel.computeFlat(noiseAndTones(800, 6));
  for (const float value : result.features) EXPECT_FLOAT_EQ(value, std::log(kStandardFloor));
}

TEST(AudioMelSpectrogramTest, SettingsThatWouldOverrunTheFrameAreRefused) {
  EXPECT_THROW(Mel(16000, 128, 256, 160, 400), std::invalid_argument);
  EXPECT_THROW(Mel(16000, 128, 512, 0, 400), std::invalid_argument);
  EXPECT_THROW(Mel(16000, -1, 512, 160, 400), std::invalid_argument);
}

// The reference nobody here wrote: numpy's FFT with the textbook mel filters, on the same signal.
struct ReferenceCase {
  const char* name;
  int nMels;
  int nFFT;
  int winLength;
  float preemph;
  float logFloor;
  Mel::LogFloorMode mode;
  bool periodic;
  Mel::PaddingMode padding;
  float lastSample;
};

std::vector<float> numpyFeatures(const platform::testing::TemporaryFolder& folder,
                                 const std::vector<float>& signal, const ReferenceCase& c) {
  using platform::text::fixedPointText;
  using platform::text::integerText;
  const std::string settings =
      "n_mels=" + integerText(c.nMels) + " n_fft=" + integerText(c.nFFT) +
      " win_length=" + integerText(c.winLength) + " preemph=" + fixedPointText(c.preemph, 6) +
      " log_floor=" + platform::text::significantDigitsText(c.logFloor, 9) +
      " log_mode=" + (c.mode == Mel::LogFloorMode::additive ? "additive" : "clamped") +
      " periodic=" + (c.periodic ? "1" : "0") +
      " padding=" + (c.padding == Mel::PaddingMode::center ? "center" : "pre_padded") +
      " last_sample=" + fixedPointText(c.lastSample, 6);
  return testing::numpyMelFeatures(folder.path(), signal, settings);
}

TEST(AudioMelSpectrogramTest, MatchesNumpy) {
  const std::vector<ReferenceCase> cases{
      {"recognizer front end", 128, 512, 400, 0.97f, kStandardFloor, Mel::LogFloorMode::additive,
       false, Mel::PaddingMode::center, 0.3f},
      {"diarizer front end", 80, 400, 400, 0.0f, 1e-10f, Mel::LogFloorMode::clamped, true,
       Mel::PaddingMode::center, 0.0f},
      {"pre-padded", 64, 512, 400, 0.97f, kStandardFloor, Mel::LogFloorMode::additive, false,
       Mel::PaddingMode::prePadded, -0.1f},
  };
  const platform::testing::TemporaryFolder folder;
  const auto signal = noiseAndTones(16000 + 123, 7);
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mel mel(16000, c.nMels, c.nFFT, 160, c.winLength, 1, c.preemph, c.logFloor, c.mode, c.periodic);
    const auto ours = mel.computeFlat(signal, c.lastSample, c.padding);
    const auto reference = numpyFeatures(folder, signal, c);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(ours.frameCount * c.nMels));
    double worst = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      const double scale = std::max(1.0, std::fabs(static_cast<double>(reference[i])));
      worst = std::max(worst, std::fabs(ours.features[i] - reference[i]) / scale);
    }
    EXPECT_LT(worst, 1e-4);
  }
}

}  // namespace
}  // namespace corvane
