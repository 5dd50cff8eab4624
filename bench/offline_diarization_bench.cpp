// Whole-recording diarization against its floors, measured in one run:
// - linkage of 1,000 embeddings over one all-pairs product of them ("ratio", goal at most 10);
// - one VBx iteration (n 2,000, S 10, D 128) over its two matrix products ("ratio", goal at most
// 2);
// - one hour through models that answer at once: the time spent outside the models as a share of
//   the audio's length ("outsideShare", goal below 0.01; "wallShare" counts the instant models
//   too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/diarization/offline/ahc_clustering.h"
#include "engine/diarization/offline/offline_diarizer_manager.h"
#include "engine/diarization/offline/vbx_clustering.h"
#include "platform/dsp/blas.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using platform::dsp::Transpose;
using Clock = std::chrono::steady_clock;

template <typename F>
double offlineBestSeconds(F work, int passes = 3) {
  double best = 1e9;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::vector<std::vector<double>> speakerLikeEmbeddings(std::size_t n, std::size_t d, int speakers) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> centres(static_cast<std::size_t>(speakers),
                                           std::vector<double>(d));
  for (auto& centre : centres) {
    for (double& value : centre) value = normal(random);
  }
  std::vector<std::vector<double>> embeddings(n, std::vector<double>(d));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < d; ++j)
      embeddings[i][j] = centres[i % speakers][j] + 0.8 * normal(random);
  }
  return embeddings;
}

void BM_LinkageOfAThousandEmbeddings(benchmark::State& state) {
  const auto embeddings = speakerLikeEmbeddings(1000, 256, 8);
  std::vector<double> flat;
  for (const auto& embedding : embeddings)
    flat.insert(flat.end(), embedding.begin(), embedding.end());
  std::vector<double> products(1000 * 1000);
  const auto cluster = [&] {
    benchmark::DoNotOptimize(corvane::AHCClustering{}.cluster(embeddings, 0.6));
  };
  for (auto _ : state) cluster();
  state.counters["ratio"] = offlineBestSeconds(cluster) / offlineBestSeconds([&] {
                              platform::dsp::dgemm(Transpose::no, Transpose::yes, 1000, 1000, 256,
                                                   1.0, flat, flat, 0.0, products);
                              benchmark::DoNotOptimize(products.data());
                            });
}
BENCHMARK(BM_LinkageOfAThousandEmbeddings)->Unit(benchmark::kMillisecond);

void BM_OneVBxIteration(benchmark::State& state) {
  constexpr std::size_t n = 2000;
  constexpr std::size_t s = 10;
  constexpr std::size_t d = 128;
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  std::vector<double> x(n * d);
  for (double& value : x) value = normal(random);
  const std::vector<double> psi(d, 2.0);
  std::vector<double> gamma(n * s, 0.0);
  for (std::size_t t = 0; t < n; ++t) gamma[t * s + t % s] = 1.0;
  // A tolerance of 0 never stops the loop early; the setup (ρ, the norms, the buffers) is paid
  // once per call, so one iteration is the difference between five and one, over four.
  const auto run = [&](std::int64_t iterations) {
    benchmark::DoNotOptimize(
        corvane::VBxClustering::runVBx(x, n, d, psi, gamma, s, 0.0, 0.07, 0.8, -1.0, iterations));
  };
  std::vector<double> gammaRho(s * d);
  std::vector<double> scores(n * s);
  for (auto _ : state) run(1);
  const double iteration =
      (offlineBestSeconds([&] { run(5); }, 5) - offlineBestSeconds([&] { run(1); }, 5)) / 4.0;
  state.counters["ratio"] =
      iteration / offlineBestSeconds(
                      [&] {
                        platform::dsp::dgemm(Transpose::yes, Transpose::no, s, d, n, 1.0, gamma, x,
                                             0.0, gammaRho);
                        platform::dsp::dgemm(Transpose::no, Transpose::yes, n, s, d, 1.0, x,
                                             gammaRho, 0.0, scores);
                        benchmark::DoNotOptimize(scores.data());
                      },
                      5);
}
BENCHMARK(BM_OneVBxIteration)->Unit(benchmark::kMillisecond);

// Four models that answer at once with fixed shapes: speaker 0 talks in the first half of every
// window and speaker 1 in the second; the embedding tells the halves apart by the mask.
class InstantModels {
 public:
  explicit InstantModels(const std::filesystem::path& folder) {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    using platform::ml::testing::inputArray;
    using platform::ml::testing::multiArrayFeature;
    using platform::ml::testing::ScriptedOutputs;
    const auto timed = [this](auto function) {
      return
          [this, function](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
            const auto start = Clock::now();
            ScriptedOutputs outputs = function(input);
            insideTicks_ += (Clock::now() - start).count();
            return outputs;
          };
    };
    const auto add = [&](const char* name, platform::ml::MLModelDescription description,
                         auto function) {
      scripted_.push_back(std::make_unique<platform::ml::testing::ScriptedModel>(
          folder / name, std::move(description), timed(function)));
      return platform::ml::MLModel::load(folder / name);
    };
    platform::ml::MLModelDescription segmentation;
    segmentation.inputDescriptions = {
        multiArrayFeature("audio", {-1, 1, 160000}, MLMultiArrayDataType::float32)};
    models_.segmentationModel = add("Segmentation.mlmodelc", segmentation, [](const auto& input) {
      const std::int64_t batch = inputArray(input, "audio").shape()[0];
      auto segments = MLMultiArray::create({batch, 589, 7}, MLMultiArrayDataType::float32);
      float* values = segments->template data<float>();
      std::fill_n(values, batch * 589 * 7, 0.0f);
      for (std::int64_t i = 0; i < batch * 589; ++i)
        values[i * 7 + ((i % 589) < 294 ? 1 : 2)] = 5.0f;
      return ScriptedOutputs{{"segments", segments}};
    });
    platform::ml::MLModelDescription fbank;
    fbank.inputDescriptions = {
        multiArrayFeature("audio", {1, 1, 160000}, MLMultiArrayDataType::float32)};
    fbank.outputDescriptions = {
        multiArrayFeature("fbank_features", {1, 1, 80, 998}, MLMultiArrayDataType::float32)};
    models_.fbankModel = add("FBank.mlmodelc", fbank, [](const auto&) {
      return ScriptedOutputs{
          {"fbank_features", MLMultiArray::create({1, 1, 80, 998}, MLMultiArrayDataType::float32)}};
    });
    platform::ml::MLModelDescription embedding;
    embedding.inputDescriptions = {
        multiArrayFeature("fbank_features", {1, 1, 80, 998}, MLMultiArrayDataType::float32),
        multiArrayFeature("weights", {1, 589}, MLMultiArrayDataType::float32)};
    embedding.outputDescriptions = {
        multiArrayFeature("embedding", {1, 256}, MLMultiArrayDataType::float32)};
    models_.embeddingModel = add("Embedding.mlmodelc", embedding, [](const auto& input) {
      const bool first = inputArray(input, "weights").value(0) > 0.5;
      auto output = MLMultiArray::create({1, 256}, MLMultiArrayDataType::float32);
      for (std::int64_t i = 0; i < 256; ++i) output->setValue(i, (i < 128) == first ? 1.0 : 0.0);
      return ScriptedOutputs{{"embedding", output}};
    });
    platform::ml::MLModelDescription plda;
    plda.inputDescriptions = {
        multiArrayFeature("embeddings", {-1, 256}, MLMultiArrayDataType::float32)};
    models_.pldaRhoModel = add("PldaRho.mlmodelc", plda, [](const auto& input) {
      const auto& embeddings = inputArray(input, "embeddings");
      const std::int64_t m = embeddings.shape()[0];
      auto rho = MLMultiArray::create({m, 128}, MLMultiArrayDataType::float32);
      for (std::int64_t i = 0; i < m; ++i) {
        const std::int64_t at[] = {i, 0};
        for (std::int64_t j = 0; j < 128; ++j)
          rho->setValue(i * 128 + j, embeddings.value(at) > 0.5 ? 1.0 : -1.0);
      }
      return ScriptedOutputs{{"rho", rho}};
    });
    models_.pldaPsi.assign(128, 1.0);
  }

  const corvane::OfflineDiarizerModels& models() const { return models_; }
  // Both stages run models at once, on two threads.
  double insideSeconds() const {
    return std::chrono::duration<double>(Clock::duration(insideTicks_.load())).count();
  }
  void resetInside() { insideTicks_ = 0; }

 private:
  std::vector<std::unique_ptr<platform::ml::testing::ScriptedModel>> scripted_;
  corvane::OfflineDiarizerModels models_;
  std::atomic<Clock::duration::rep> insideTicks_{0};
};

void BM_AnHourWithInstantModels(benchmark::State& state) {
  constexpr double hour = 3600.0;
  platform::testing::TemporaryFolder folder;
  InstantModels instant(folder.path());
  std::vector<float> audio(static_cast<std::size_t>(hour * 16000), 0.01f);
  corvane::OfflineDiarizerManager manager(corvane::OfflineDiarizerConfig{});
  manager.initialize(instant.models());
  double outside = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    instant.resetInside();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(manager.process(audio));
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    outside = wall - instant.insideSeconds();
  }
  state.counters["outsideShare"] = outside / hour;
  // The models' time counted once even where the two stages overlap: an upper bound.
  state.counters["wallShare"] = wall / hour;
}
BENCHMARK(BM_AnHourWithInstantModels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
