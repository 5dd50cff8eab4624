// The diarization error rate of one hour of four speakers at a 10 ms grid against its floor, one
// pass that fills the two activity matrices, measured in one run; "ratio" is the whole score's
// time over the pass's (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/diarization/diarization_der.h"

namespace {

constexpr double derBenchSeconds = 3600.0;
constexpr double derBenchStep = 0.01;

// Turns of 1 to 6 s that rotate over four speakers, the hypothesis shifted and relabelled.
std::vector<corvane::DERSpeakerSegment> derBenchTurns(const std::string& prefix, double shift) {
  std::vector<corvane::DERSpeakerSegment> turns;
  double t = shift;
  for (int k = 0; t < derBenchSeconds; ++k) {
    const double length = 1.0 + std::fmod(k * 2.37, 5.0);
    turns.push_back({prefix + std::to_string(k % 4), t, std::min(t + length, derBenchSeconds)});
    t += length * 0.9;
  }
  return turns;
}

template <typename F>
double derBestSeconds(F work) {
  double best = 1e9;
  for (int pass = 0; pass < 5; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

// The floor: both byte matrices made and filled from the turns, nothing scored.
void fillBothMatrices(const std::vector<corvane::DERSpeakerSegment>& ref,
                      const std::vector<corvane::DERSpeakerSegment>& hyp) {
  const auto frames = static_cast<std::size_t>(std::ceil(derBenchSeconds / derBenchStep)) + 1;
  for (const auto* turns : {&ref, &hyp}) {
    std::vector<std::uint8_t> matrix(frames * 4, 0);
    for (const auto& turn : *turns) {
      const auto first = static_cast<std::size_t>(std::ceil(turn.start / derBenchStep - 0.5));
      const auto end =
          std::min(frames, static_cast<std::size_t>(std::ceil(turn.end / derBenchStep - 0.5)));
      const std::size_t speaker = static_cast<std::size_t>(turn.speaker.back() - '0');
      for (std::size_t i = first; i < end; ++i) matrix[i * 4 + speaker] = 1;
    }
    benchmark::DoNotOptimize(matrix.data());
  }
}

void BM_DiarizationErrorRateOfAnHour(benchmark::State& state) {
  const auto ref = derBenchTurns("spk", 0.0);
  const auto hyp = derBenchTurns("h", 0.15);
  const auto score = [&] {
    benchmark::DoNotOptimize(corvane::DiarizationDER::compute(ref, hyp, derBenchStep, 0.25));
  };
  for (auto _ : state) score();
  state.counters["ratio"] =
      derBestSeconds(score) / derBestSeconds([&] { fillBothMatrices(ref, hyp); });
}
BENCHMARK(BM_DiarizationErrorRateOfAnHour)->Unit(benchmark::kMillisecond);

}  // namespace
