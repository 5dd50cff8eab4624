// Synthesis front end: the SentencePiece encoder against libsentencepiece on the same model and
// texts, and the post-processing chain on 60 s of 24 kHz audio against one multiply-add pass over
// the same buffer (plain, and as a one-pole recursion, whose dependence on the previous output
// every filter of the chain has too). The setup checks that both encoders give the same ids.
#include <benchmark/benchmark.h>
#include <sentencepiece_processor.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/tts/frontend/audio_post_processor.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"

namespace {

struct SentencePieceBenchInput {
  std::string model;
  std::vector<std::string> lines;
};

const SentencePieceBenchInput& sentencePieceBenchInput() {
  static const SentencePieceBenchInput input = [] {
    SentencePieceBenchInput loaded;
    const std::string folder = CORVANE_SENTENCEPIECE_REFERENCE;
    std::ifstream model(folder + "/tokenizer.model", std::ios::binary);
    loaded.model.assign(std::istreambuf_iterator<char>(model), std::istreambuf_iterator<char>());
    std::ifstream lines(folder + "/lines.txt");
    for (std::string line; std::getline(lines, line);) loaded.lines.push_back(line);
    return loaded;
  }();
  return input;
}

std::size_t sentencePieceBenchBytes(const SentencePieceBenchInput& input) {
  std::size_t bytes = 0;
  for (const std::string& line : input.lines) bytes += line.size();
  return bytes;
}

void BM_SentencePieceEncode(benchmark::State& state) {
  const SentencePieceBenchInput& input = sentencePieceBenchInput();
  const corvane::SentencePieceTokenizer tokenizer(input.model);
  sentencepiece::SentencePieceProcessor library;
  if (!library.LoadFromSerializedProto(input.model).ok()) {
    state.SkipWithError("libsentencepiece cannot load the model");
    return;
  }
  for (const std::string& line : input.lines) {
    std::vector<int> expected;
    if (!library.Encode(line, &expected).ok() || tokenizer.encodeText(line) != expected) {
      state.SkipWithError("the two encoders disagree");
      return;
    }
  }
  for (auto _ : state) {
    for (const std::string& line : input.lines) {
      benchmark::DoNotOptimize(tokenizer.encodeText(line));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sentencePieceBenchBytes(input)));
}

void BM_SentencePieceEncodeLibrary(benchmark::State& state) {
  const SentencePieceBenchInput& input = sentencePieceBenchInput();
  sentencepiece::SentencePieceProcessor library;
  if (!library.LoadFromSerializedProto(input.model).ok()) {
    state.SkipWithError("libsentencepiece cannot load the model");
    return;
  }
  std::vector<int> ids;
  for (auto _ : state) {
    for (const std::string& line : input.lines) {
      benchmark::DoNotOptimize(library.Encode(line, &ids));
      benchmark::DoNotOptimize(ids.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sentencePieceBenchBytes(input)));
}

constexpr float postProcessingBenchRate = 24000;

const std::vector<float>& postProcessingBenchAudio() {
  static const std::vector<float> audio = [] {
    std::vector<float> samples(static_cast<std::size_t>(60 * postProcessingBenchRate));
    std::mt19937 random(60);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& sample : samples) sample = noise(random);
    return samples;
  }();
  return audio;
}

// Every iteration filters a fresh copy, so repeated filtering never drifts into subnormal
// numbers; the copy is outside the timing.
template <typename Pass>
void runPostProcessingBench(benchmark::State& state, Pass pass) {
  const std::vector<float>& audio = postProcessingBenchAudio();
  std::vector<float> buffer(audio.size());
  std::int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(audio.begin(), audio.end(), buffer.begin());
    const std::int64_t before = allocationCount();
    state.ResumeTiming();
    pass(buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    allocations += allocationCount() - before;
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(audio.size()));
}

void BM_PostProcessChain(benchmark::State& state) {
  runPostProcessingBench(state, [](std::vector<float>& samples) {
    corvane::AudioPostProcessor::process(samples, postProcessingBenchRate, -6, true);
  });
}

void BM_PostProcessHighPassOnly(benchmark::State& state) {
  runPostProcessingBench(state, [](std::vector<float>& samples) {
    corvane::AudioPostProcessor::process(samples, postProcessingBenchRate, 0, false);
  });
}

void BM_OneMultiplyAddPass(benchmark::State& state) {
  runPostProcessingBench(state, [](std::vector<float>& samples) {
    for (float& sample : samples) sample = 0.97f * sample + 0.01f;
  });
}

void BM_OneRecursiveMultiplyAddPass(benchmark::State& state) {
  runPostProcessingBench(state, [](std::vector<float>& samples) {
    float previous = 0;
    for (float& sample : samples) {
      previous = 0.5f * sample + 0.5f * previous;
      sample = previous;
    }
  });
}

BENCHMARK(BM_SentencePieceEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SentencePieceEncodeLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostProcessChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostProcessHighPassOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneMultiplyAddPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRecursiveMultiplyAddPass)->Unit(benchmark::kMillisecond);

}  // namespace
