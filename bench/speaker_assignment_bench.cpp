// Matching one embedding against a database of 1,000 known speakers, against its floor: one
// matrix-vector product of their 1,000 × 256 embedding matrix with it (BLAS, one thread),
// measured in one run. "ratio" is assignSpeaker's time over the product's (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/diarization/speaker_manager.h"
#include "platform/dsp/blas.h"

namespace {

constexpr std::size_t assignmentBenchSpeakers = 1000;
constexpr std::size_t assignmentBenchWidth = corvane::SpeakerManager::embeddingSize;

std::vector<float> assignmentBenchUnit(std::mt19937& random) {
  std::normal_distribution<float> normal;
  std::vector<float> v(assignmentBenchWidth);
  float squares = 0.0f;
  for (float& x : v) {
    x = normal(random);
    squares += x * x;
  }
  for (float& x : v) x /= std::sqrt(squares);
  return v;
}

template <typename Work>
double assignmentBenchBestSeconds(Work work, int repeats) {
  double best = 1e9;
  for (int pass = 0; pass < 7; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < repeats; ++k) work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / repeats);
  }
  return best;
}

void BM_AssignSpeakerAmongAThousand(benchmark::State& state) {
  std::mt19937 random(11);
  corvane::SpeakerManager database(0.65f, 0.45f, 1.0f, 2.0f);
  std::vector<float> matrix;
  for (std::size_t k = 0; k < assignmentBenchSpeakers; ++k) {
    const std::vector<float> embedding = assignmentBenchUnit(random);
    matrix.insert(matrix.end(), embedding.begin(), embedding.end());
    database.upsertSpeaker(corvane::Speaker(std::to_string(k + 1), std::nullopt, embedding, 10.0f));
  }
  // A voice close to one known speaker: the usual case, a match that refines its embedding.
  std::vector<float> query(matrix.begin() + 500 * assignmentBenchWidth,
                           matrix.begin() + 501 * assignmentBenchWidth);
  for (float& x : query) x += 0.01f * std::normal_distribution<float>()(random);

  const auto assign = [&] { benchmark::DoNotOptimize(database.assignSpeaker(query, 3.0f)); };
  std::vector<float> scores(assignmentBenchSpeakers);
  const auto product = [&] {
    platform::dsp::sgemv(platform::dsp::Transpose::no, assignmentBenchSpeakers,
                         assignmentBenchWidth, 1.0f, matrix, query, 0.0f, scores);
    benchmark::DoNotOptimize(scores.data());
  };
  for (auto _ : state) assign();
  state.counters["ratio"] =
      assignmentBenchBestSeconds(assign, 50) / assignmentBenchBestSeconds(product, 50);
}
BENCHMARK(BM_AssignSpeakerAmongAThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
