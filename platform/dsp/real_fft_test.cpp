#include "platform/dsp/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace platform::dsp {
namespace {

std::vector<std::complex<double>> referenceDft(const std::vector<float>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> bins(n / 2 + 1);
  for (std::size_t k = 0; k < bins.size(); ++k) {
    for (std::size_t j = 0; j < n; ++j) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n;
      bins[k] += static_cast<double>(x[j]) * std::polar(1.0, angle);
    }
  }
  return bins;
}

std::vector<float> testSignal(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i + 0.2) - 0.1);
  }
  return x;
}

class RealFftLengths : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RealFftLengths, MatchesTheUnscaledForwardDft) {
  const std::size_t n = GetParam();
  auto fft = RealFft::make(n);
  ASSERT_NE(fft, nullptr);
  const std::vector<float> x = testSignal(n);
  fft->forward(x);
  const auto expected = referenceDft(x);
  ASSERT_EQ(fft->binCount(), expected.size());
  const double tolerance = 1e-4 * static_cast<double>(n);
  std::vector<float> power(fft->binCount()), re(fft->binCount()), im(fft->binCount());
  fft->powerSpectrum(power);
  fft->splitOutput(re, im);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(re[k], expected[k].real(), tolerance) << "bin " << k;
    EXPECT_NEAR(im[k], expected[k].imag(), tolerance) << "bin " << k;
    EXPECT_NEAR(power[k], std::norm(expected[k]), tolerance * (1 + std::abs(expected[k])) * 2);
  }
  // The frame is still there for a caller that reads it after the transform.
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(fft->input()[i], x[i]);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RealFftLengths, ::testing::Values(1, 2, 7, 400, 512, 1024));

TEST(RealFft, RefusesAnEmptyLength) { EXPECT_EQ(RealFft::make(0), nullptr); }

TEST(RealFft, RejectsAFrameOfTheWrongSize) {
  auto fft = RealFft::make(8);
  std::vector<float> shortFrame(7);
  EXPECT_THROW(fft->forward(shortFrame), std::invalid_argument);
  std::vector<float> shortPower(4);
  EXPECT_THROW(fft->powerSpectrum(shortPower), std::invalid_argument);
}

TEST(RealFft, InstancesOfTheSameLengthRunOnSeveralThreadsAtOnce) {
  // Each thread makes its own instance (planning included) and transforms many frames; every
  // result must equal the single-threaded one.
  const std::vector<float> x = testSignal(512);
  auto reference = RealFft::make(512);
  reference->forward(x);
  const std::vector<std::complex<float>> expected(reference->output().begin(),
                                                  reference->output().end());
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto other = RealFft::make(256 + 64 * t);  // new lengths plan while others execute
      auto fft = RealFft::make(512);
      for (int round = 0; round < 200; ++round) {
        fft->forward(x);
        for (std::size_t k = 0; k < expected.size(); ++k) {
          if (fft->output()[k] != expected[k]) ++mismatches[t];
        }
      }
      EXPECT_NE(other, nullptr);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace platform::dsp
