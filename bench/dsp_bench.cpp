// The real FFT of the DSP layer against FFTW called directly, 512 points, in one run. The
// "ratio" counter of the layer's benchmark is its time over FFTW's with the layer's own planner,
// estimated (goal: at most 1.2); BM_DirectFftw512/measured shows what a measured plan would buy.
// The layer's transform is also timed beside busy loops (bench/busy_machine.h).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "bench/busy_machine.h"
#include "platform/dsp/real_fft.h"

namespace {

constexpr int n = 512;
constexpr int rounds = 200000;

void fill(float* frame) {
  for (int i = 0; i < n; ++i) frame[i] = std::sin(0.05f * static_cast<float>(i));
}

// Seconds per transform, best of three passes to shake off a noisy neighbour.
template <typename F>
double secondsPerTransform(F transform) {
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) transform();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / rounds);
  }
  return best;
}

void BM_DirectFftw512(benchmark::State& state, unsigned planner) {
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, planner);
  fill(in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK_CAPTURE(BM_DirectFftw512, estimated, FFTW_ESTIMATE);
BENCHMARK_CAPTURE(BM_DirectFftw512, measured, FFTW_MEASURE);

void BM_LayerFft512(benchmark::State& state) {
  auto fft = platform::dsp::RealFft::make(n);
  fill(fft->input().data());
  for (auto _ : state) {
    fft->execute();
    benchmark::DoNotOptimize(fft->output().data());
  }
}
BENCHMARK(BM_LayerFft512);

// Units: transforms.
void BM_LayerFft512BusyMachine(benchmark::State& state) {
  auto fft = platform::dsp::RealFft::make(n);
  fill(fft->input().data());
  bench::reportBusyOverIdle(state, [&] {
    constexpr int kBatch = 1000;
    for (int i = 0; i < kBatch; ++i) {
      fft->execute();
      benchmark::ClobberMemory();
    }
    return static_cast<double>(kBatch);
  });
}
BENCHMARK(BM_LayerFft512BusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both measured back to back in the same run; the ratio is what the goal is about.
void BM_LayerOverDirectRatio512(benchmark::State& state) {
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  fill(in);
  auto fft = platform::dsp::RealFft::make(n);
  fill(fft->input().data());
  double ratio = 0;
  for (auto _ : state) {
    const double direct = secondsPerTransform([&] {
      fftwf_execute(plan);
      benchmark::ClobberMemory();
    });
    const double layer = secondsPerTransform([&] {
      fft->execute();
      benchmark::ClobberMemory();
    });
    ratio = layer / direct;
  }
  state.counters["ratio"] = ratio;
  std::printf("FFT 512 layer/direct time ratio: %.3f (goal <= 1.2)\n", ratio);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_LayerOverDirectRatio512)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
