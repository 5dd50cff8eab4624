// Paraformer's integrate-and-fire over a full input (512 encoder frames of 512 values) against
// its floor, a plain saxpy of every frame into one accumulator, measured in one run; "ratio" is
// the integrate-and-fire's time over the saxpy's (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"

namespace {

constexpr int cifBenchFrames = 512;
constexpr int cifBenchWidth = 512;

std::vector<std::vector<float>> cifBenchEncoderFrames() {
  std::vector<std::vector<float>> frames(cifBenchFrames, std::vector<float>(cifBenchWidth));
  for (int t = 0; t < cifBenchFrames; ++t) {
    for (int c = 0; c < cifBenchWidth; ++c) {
      frames[t][c] = std::sin(0.01f * static_cast<float>(t * cifBenchWidth + c));
    }
  }
  return frames;
}

// About one token every three frames, as speech gives.
std::vector<float> cifBenchAlphas() {
  std::vector<float> alphas(cifBenchFrames);
  for (int t = 0; t < cifBenchFrames; ++t) alphas[t] = 0.3f + 0.1f * std::sin(0.7f * t);
  return alphas;
}

template <typename F>
double cifBestSeconds(F work, int rounds) {
  double best = 1e9;
  for (int pass = 0; pass < 5; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / rounds);
  }
  return best;
}

void BM_ContinuousIntegrateAndFire(benchmark::State& state) {
  const auto frames = cifBenchEncoderFrames();
  const auto alphas = cifBenchAlphas();
  const auto fire = [&] { benchmark::DoNotOptimize(corvane::cifIntegrateAndFire(frames, alphas)); };
  for (auto _ : state) fire();
  std::vector<float> accumulator(cifBenchWidth);
  const auto saxpy = [&] {
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    for (int t = 0; t < cifBenchFrames; ++t) {
      const float a = alphas[t];
      const float* x = frames[t].data();
      for (int c = 0; c < cifBenchWidth; ++c) accumulator[c] += a * x[c];
    }
    benchmark::DoNotOptimize(accumulator.data());
  };
  state.counters["ratio"] = cifBestSeconds(fire, 50) / cifBestSeconds(saxpy, 50);
}
BENCHMARK(BM_ContinuousIntegrateAndFire)->Unit(benchmark::kMicrosecond);

}  // namespace
