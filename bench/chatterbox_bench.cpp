// The Chatterbox engines' own work around their models, each beside a bare pass over the same
// data measured in the same run: the cache transfer into the decode state against a memcpy of
// its bytes, one decode step's guidance, alignment analysis and sampling against one expf pass
// over the logits (with the step's heap allocations), the flow and vocoder noise against the
// audio it stands for, and a safetensors table read against reading the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/tts/chatterbox/chatterbox_alignment_analyzer.h"
#include "engine/tts/chatterbox/flow_vocoder_stages.h"
#include "engine/tts/chatterbox/multi_array_conversions.h"
#include "engine/tts/chatterbox/safetensors_file.h"
#include "engine/tts/chatterbox/token_sampling.h"
#include "engine/tts/frontend/split_mix64.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The Nano cache: 12 layers of 12 heads x 1536 positions x 64 values.
constexpr int kCacheLayers = 12;
constexpr std::int64_t kCacheBlock = 1179648;

void BM_CacheTransferIntoHalfState(benchmark::State& state) {
  const auto cache =
      MLMultiArray::create({kCacheLayers, kCacheBlock}, MLMultiArrayDataType::float32, 0.25);
  std::vector<std::shared_ptr<MLMultiArray>> layers;
  for (int layer = 0; layer < kCacheLayers; ++layer) {
    layers.push_back(MLMultiArray::create({1, 12, 1536, 64}, MLMultiArrayDataType::float16));
  }
  for (auto _ : state) {
    const std::vector<float> values = corvane::readFloats(*cache);
    for (int layer = 0; layer < kCacheLayers; ++layer) {
      corvane::writeFloat16(*layers[layer], values.data() + layer * kCacheBlock, kCacheBlock,
                            "kv_k");
    }
    benchmark::DoNotOptimize(layers.back()->dataPointer());
  }
  state.SetBytesProcessed(state.iterations() * kCacheLayers * kCacheBlock * 4);
}
BENCHMARK(BM_CacheTransferIntoHalfState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheMemcpyOfTheSameBytes(benchmark::State& state) {
  std::vector<float> source(kCacheLayers * kCacheBlock, 0.25F);
  std::vector<float> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * kCacheLayers * kCacheBlock * 4);
}
BENCHMARK(BM_CacheMemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kVocab = 8194;

std::vector<float> benchLogits() {
  std::vector<float> logits(2 * kVocab);
  for (int index = 0; index < 2 * kVocab; ++index) logits[index] = std::sin(index * 0.37F) * 4;
  return logits;
}

// Guidance, the alignment analyzer, sampling and the embedding write of one multilingual step;
// the argument picks min-p and top-p (0: the customary 0.05 and 1.0, 1: top-p 0.9 as well).
void BM_MultilingualStepOutsideTheModel(benchmark::State& state) {
  const bool nucleus = state.range(0) == 1;
  const std::vector<float> logits = benchLogits();
  std::vector<float> guided(kVocab);
  std::vector<float> attention(1024, 0.001F);
  std::vector<float> embedding(2 * 1024);
  const std::vector<float> speechRow(1024, 0.5F);
  const std::vector<float> positionRow(1024, 0.25F);
  std::vector<int> history{6561};
  history.reserve(2000);
  corvane::TokenSamplingScratch scratch;
  corvane::ChatterboxAlignmentAnalyzer analyzer(34, 60, 6562);
  std::uint64_t rng = 1;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocationCount();
    for (int index = 0; index < kVocab; ++index) {
      guided[index] = logits[index] + 0.5F * (logits[index] - logits[index + kVocab]);
    }
    const std::span<const float> row(attention);
    analyzer.step(guided, std::span(&row, 1), history.back());
    const int token = corvane::sampleMultilingualToken(guided, history, rng, 0.8F, 2.0F, 0.05F,
                                                       nucleus ? 0.9F : 1.0F, scratch);
    history.push_back(token < 6561 ? token : 0);
    for (int index = 0; index < 1024; ++index)
      embedding[index] = speechRow[index] + positionRow[index];
    std::memcpy(embedding.data() + 1024, embedding.data(), 1024 * sizeof(float));
    allocations += allocationCount() - before;
    if (history.size() > 1900) {
      state.PauseTiming();
      history.resize(1);
      analyzer = corvane::ChatterboxAlignmentAnalyzer(34, 60, 6562);
      state.ResumeTiming();
    }
  }
  state.counters["allocations_per_step"] = benchmark::Counter(
      static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MultilingualStepOutsideTheModel)->Arg(0)->Arg(1);

void BM_OneExpPassOverTheLogits(benchmark::State& state) {
  std::vector<float> logits = benchLogits();
  logits.resize(kVocab);
  std::vector<float> out(kVocab);
  for (auto _ : state) {
    for (int index = 0; index < kVocab; ++index) out[index] = std::exp(logits[index]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OneExpPassOverTheLogits);

// The Nano step's sampling with its recommended options (top-k 1000, top-p 0.95).
void BM_NanoSamplingStep(benchmark::State& state) {
  std::vector<float> logits = benchLogits();
  logits.resize(6563);
  std::vector<float> scores(logits.size());
  std::vector<int> history;
  history.reserve(1000);
  corvane::TokenSamplingScratch scratch;
  std::uint64_t rng = 1;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocationCount();
    std::copy(logits.begin(), logits.end(), scores.begin());
    const int token =
        corvane::sampleNanoToken(scores, history, 1000, 0.8F, 0.95F, 1.2F, rng, scratch);
    if (history.size() < 900) history.push_back(token);
    allocations += allocationCount() - before;
  }
  state.counters["allocations_per_step"] = benchmark::Counter(
      static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_NanoSamplingStep);

// The vocoder's 9 x 1000 x 480 Gaussian values for a 20 s window; the counter is the share of
// those 20 seconds the noise takes to make.
void BM_VocoderNoiseForTwentySeconds(benchmark::State& state) {
  std::vector<float> noise(9 * 1000 * 480);
  std::uint64_t rng = 3;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (float& value : noise) value = corvane::chatterboxGaussian(rng);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(noise.data());
  }
  state.counters["share_of_audio_duration"] =
      benchmark::Counter(seconds / static_cast<double>(state.iterations()) / 20.0);
}
BENCHMARK(BM_VocoderNoiseForTwentySeconds)->Unit(benchmark::kMillisecond);

// A 90 MB table (the Nano text table's size class): opening and reading it as a table, and
// reading the same file whole.
class SafetensorsTableFile {
 public:
  SafetensorsTableFile() {
    constexpr std::int64_t rows = 30000;
    constexpr std::int64_t cols = 768;
    const std::string header = "{\"text_emb\":{\"dtype\":\"F32\",\"shape\":[" +
                               std::to_string(rows) + "," + std::to_string(cols) +
                               "],\"data_offsets\":[0," + std::to_string(rows * cols * 4) + "]}}";
    std::string prefix(8, '\0');
    for (int index = 0; index < 8; ++index)
      prefix[index] = static_cast<char>(header.size() >> (8 * index));
    std::ofstream out(path(), std::ios::binary);
    out << prefix << header;
    const std::vector<float> row(cols, 0.125F);
    for (std::int64_t r = 0; r < rows; ++r) {
      out.write(reinterpret_cast<const char*>(row.data()), cols * 4);
    }
  }
  std::filesystem::path path() const { return folder_ / "tables.safetensors"; }

 private:
  platform::testing::TemporaryFolder folder_;
};

const SafetensorsTableFile& benchTableFile() {
  static const SafetensorsTableFile file;
  return file;
}

void BM_SafetensorsOpenAndTable(benchmark::State& state) {
  const auto path = benchTableFile().path();
  for (auto _ : state) {
    const corvane::ChatterboxTable table = corvane::SafetensorsFile::open(path).table("text_emb");
    benchmark::DoNotOptimize(table.values.data());
  }
}
BENCHMARK(BM_SafetensorsOpenAndTable)->Unit(benchmark::kMillisecond);

void BM_ReadingTheSameFile(benchmark::State& state) {
  const auto path = benchTableFile().path();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadingTheSameFile)->Unit(benchmark::kMillisecond);

}  // namespace
