// The voice-cloning engine's host-side work against the bare operation it wraps, as ratios
// measured in one run:
//   mel of a 5 s prompt against one bare FFTW pass over the same frames (goal: ratio ≤ 2, and
//     no allocation per frame);
//   the solver's host work over a pass (the conditions, then four updates over H × 100 in the
//     decoder's input from its output) against one copy of the decoder inputs per step (goal:
//     ratio ≤ 3);
//   loading the G2P tables (inflate and parse) against the inflate alone (goal: ratio ≤ 4).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/foundation/resource_bundle.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p_tables.h"
#include "engine/tts/luxtts/luxtts_mel_extractor.h"
#include "engine/tts/luxtts/luxtts_solver.h"

namespace {

namespace S = corvane::LuxTtsSolver;

template <typename Work>
double luxTtsSecondsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> promptOfFiveSeconds() {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0F, 0.1F);
  std::vector<float> samples(120000);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = 0.3F * std::sin(0.03F * static_cast<float>(n)) + noise(random);
  }
  return samples;
}

void BM_LuxTtsMelAgainstBareFftw(benchmark::State& state) {
  const std::vector<float> prompt = promptOfFiveSeconds();
  const std::size_t frames = corvane::LuxTtsMelExtractor::frameCount(prompt.size());
  corvane::LuxTtsMelExtractor extractor;
  float* in = fftwf_alloc_real(1024);
  fftwf_complex* out = fftwf_alloc_complex(513);
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(1024, in, out, FFTW_ESTIMATE);
  std::vector<float> padded(prompt.size() + 1024, 0.0F);
  std::copy(prompt.begin(), prompt.end(), padded.begin() + 512);
  double oursSeconds = 0;
  double bareSeconds = 0;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocationCount();
    oursSeconds += luxTtsSecondsOf([&] { benchmark::DoNotOptimize(extractor.extract(prompt)); });
    allocations += allocationCount() - before;
    bareSeconds += luxTtsSecondsOf([&] {
      for (std::size_t frame = 0; frame < frames; ++frame) {
        std::memcpy(in, padded.data() + frame * 256, 1024 * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
      }
    });
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.counters["ratio"] = oursSeconds / bareSeconds;
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * frames);
}
BENCHMARK(BM_LuxTtsMelAgainstBareFftw)->Unit(benchmark::kMillisecond);

// The two sides of the ratio above on their own, for instruction counts (valgrind's callgrind
// over two run lengths gives the count per iteration, repeatable on a busy machine).
void BM_LuxTtsMelAlone(benchmark::State& state) {
  const std::vector<float> prompt = promptOfFiveSeconds();
  corvane::LuxTtsMelExtractor extractor;
  for (auto _ : state) benchmark::DoNotOptimize(extractor.extract(prompt));
}
BENCHMARK(BM_LuxTtsMelAlone)->Unit(benchmark::kMillisecond);

void BM_LuxTtsBareFftwAlone(benchmark::State& state) {
  const std::vector<float> prompt = promptOfFiveSeconds();
  const std::size_t frames = corvane::LuxTtsMelExtractor::frameCount(prompt.size());
  float* in = fftwf_alloc_real(1024);
  fftwf_complex* out = fftwf_alloc_complex(513);
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(1024, in, out, FFTW_ESTIMATE);
  std::vector<float> padded(prompt.size() + 1024, 0.0F);
  std::copy(prompt.begin(), prompt.end(), padded.begin() + 512);
  for (auto _ : state) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
      std::memcpy(in, padded.data() + frame * 256, 1024 * sizeof(float));
      fftwf_execute(plan);
      benchmark::DoNotOptimize(out[0][0]);
    }
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_LuxTtsBareFftwAlone)->Unit(benchmark::kMillisecond);

void BM_LuxTtsSolverStepAgainstInputCopy(benchmark::State& state) {
  constexpr std::size_t frames = 1024;
  constexpr std::size_t width = 100;
  constexpr std::int64_t tokens = 200;
  const std::size_t active = frames * width;
  std::vector<float> embeddings((tokens + 1) * width, 0.25F);
  const std::vector<std::int64_t> alignment = S::tokensIndex(tokens, frames);
  const std::vector<float> sample = S::noise(1, active);
  const std::vector<float> decoderOutput(active, 0.01F);
  std::vector<float> x = sample;
  std::vector<float> textCondition(active), speechCondition(active);
  std::vector<float> copyTarget(3 * active);
  double hostSeconds = 0;
  double copySeconds = 0;
  for (auto _ : state) {
    hostSeconds += luxTtsSecondsOf([&] {
      // The conditions are written once per pass of four steps.
      S::writeTextCondition(embeddings, alignment, textCondition);
      std::copy(sample.begin(), sample.begin() + 469 * width, speechCondition.begin());
      // Each step updates the sample where the decoder reads it, row by row from the velocity
      // output.
      for (int step = 0; step < 4; ++step) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
          S::anchorEulerStep(std::span<float>(x).subspan(frame * width, width),
                             std::span<const float>(decoderOutput).subspan(frame * width, width),
                             0.2F, 0.4F, step == 3);
        }
      }
      benchmark::DoNotOptimize(x.data());
    });
    copySeconds += luxTtsSecondsOf([&] {
      for (int step = 0; step < 4; ++step) {
        std::memcpy(copyTarget.data(), x.data(), active * sizeof(float));
        std::memcpy(copyTarget.data() + active, textCondition.data(), active * sizeof(float));
        std::memcpy(copyTarget.data() + 2 * active, speechCondition.data(), active * sizeof(float));
      }
      benchmark::DoNotOptimize(copyTarget.data());
    });
  }
  state.counters["ratio"] = hostSeconds / copySeconds;
}
BENCHMARK(BM_LuxTtsSolverStepAgainstInputCopy)->Unit(benchmark::kMicrosecond);

void BM_LuxTtsG2pTablesAgainstInflate(benchmark::State& state) {
  const corvane::ResourceBundle bundle(LUXTTS_ENGINE_RESOURCES);
  const auto lexicon = bundle.url(corvane::LuxTtsG2pResources::lexiconName,
                                  corvane::LuxTtsG2pResources::lexiconExtension);
  std::ifstream stream(*lexicon, std::ios::binary);
  const std::string compressed((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
  double loadSeconds = 0;
  double inflateSeconds = 0;
  std::optional<corvane::LuxTtsG2pTables> tables;
  for (auto _ : state) {
    // Loading is timed, not the teardown of the previous tables.
    tables.reset();
    loadSeconds +=
        luxTtsSecondsOf([&] { tables.emplace(corvane::LuxTtsG2pResources::load(bundle)); });
    benchmark::DoNotOptimize(&*tables);
    inflateSeconds += luxTtsSecondsOf(
        [&] { benchmark::DoNotOptimize(corvane::LuxTtsG2pResources::inflateLexicon(compressed)); });
  }
  state.counters["ratio"] = loadSeconds / inflateSeconds;
}
BENCHMARK(BM_LuxTtsG2pTablesAgainstInflate)->Unit(benchmark::kMillisecond);

void BM_LuxTtsG2pLoadAlone(benchmark::State& state) {
  const corvane::ResourceBundle bundle(LUXTTS_ENGINE_RESOURCES);
  for (auto _ : state) benchmark::DoNotOptimize(corvane::LuxTtsG2pResources::load(bundle));
}
BENCHMARK(BM_LuxTtsG2pLoadAlone)->Unit(benchmark::kMillisecond);

void BM_LuxTtsInflateAlone(benchmark::State& state) {
  const corvane::ResourceBundle bundle(LUXTTS_ENGINE_RESOURCES);
  const auto lexicon = bundle.url(corvane::LuxTtsG2pResources::lexiconName,
                                  corvane::LuxTtsG2pResources::lexiconExtension);
  std::ifstream stream(*lexicon, std::ios::binary);
  const std::string compressed((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvane::LuxTtsG2pResources::inflateLexicon(compressed));
  }
}
BENCHMARK(BM_LuxTtsInflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
