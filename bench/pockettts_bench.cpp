// PocketTTS's host work around the models. Generating with instant scripted models: host time
// per frame against the 80 ms of audio a frame holds (goal: under 1%), and heap allocations per
// frame (goal: flat as the chunk grows). Copying a six-layer key-value cache against copying
// its bytes (goal: at most 1.2 times). Cutting 10,000 characters into chunks against encoding
// them once (goal: at most 10 times), and cutting 1 to 400 KB of one long sentence (goal: the
// same time per KB at every size; 100 KB also beside busy loops).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/counting_allocator.h"
#include "bench/text_growth.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_kv_cache.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace {

using namespace corvane::PocketTtsSynthesizer;

std::shared_ptr<const corvane::SentencePieceTokenizer> benchTokenizer() {
  static const auto tokenizer = [] {
    std::ifstream file(CORVANE_SENTENCEPIECE_REFERENCE "/tokenizer.model", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return std::make_shared<const corvane::SentencePieceTokenizer>(bytes.str());
  }();
  return tokenizer;
}

void copyCache(benchmark::State& state) {
  const auto cache = emptyKVCacheState(6, false);
  for (auto _ : state) {
    auto copy = copyKVCacheState(cache);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(copyCache)->Unit(benchmark::kMicrosecond);

void copyCacheBytes(benchmark::State& state) {
  const auto cache = emptyKVCacheState(6, false);
  for (auto _ : state) {
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> copies;
    for (const auto& array : cache.caches) {
      auto copy = platform::ml::MLMultiArray::create(array->shape(), array->dataType());
      std::memcpy(copy->dataPointer(), array->dataPointer(), array->storageByteCount());
      copies.push_back(std::move(copy));
    }
    benchmark::DoNotOptimize(copies);
  }
}
BENCHMARK(copyCacheBytes)->Unit(benchmark::kMicrosecond);

std::string tenThousandCharacters() {
  const std::string sentences =
      "This program is free software; you can redistribute it and modify it. Dr. Smith said "
      "it was 3.5 times better, without any warranty! Is it? ";
  std::string text;
  while (text.size() < 10000) text += sentences;
  text.resize(10000);
  return text;
}

void splitTenThousandCharacters(benchmark::State& state) {
  const auto text = tenThousandCharacters();
  const auto tokenizer = benchTokenizer();
  for (auto _ : state) {
    auto chunks = splitIntoChunks(text, *tokenizer, 50, 50, 0, corvane::PocketTtsLanguage::english);
    benchmark::DoNotOptimize(chunks);
  }
}
BENCHMARK(splitTenThousandCharacters)->Unit(benchmark::kMillisecond);

void encodeTenThousandCharacters(benchmark::State& state) {
  const auto text = tenThousandCharacters();
  const auto tokenizer = benchTokenizer();
  for (auto _ : state) {
    // The tokens the model reads, as the chunker counts them.
    auto ids = modelTokens(text, *tokenizer);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(encodeTenThousandCharacters)->Unit(benchmark::kMillisecond);

// One long sentence of measurements, initials and abbreviations: every "." in it is one that
// does not end the sentence.
constexpr std::string_view kMeasurements =
    "readings of 1.25 and 3.5 by J. R. Smith and Dr. Lee at 2.75 on the St. Mary scale, then ";

void splitMeasurementsGrowth(benchmark::State& state) {
  const auto tokenizer = benchTokenizer();
  bench::reportTimePerKilobyte(state, kMeasurements, [&](const std::string& text) {
    return splitIntoChunks(text, *tokenizer, 50, 50, 0, corvane::PocketTtsLanguage::english);
  });
}
BENCHMARK(splitMeasurementsGrowth)->Apply(bench::growthSizes)->Unit(benchmark::kMillisecond);

void splitMeasurementsBusyMachine(benchmark::State& state) {
  const auto tokenizer = benchTokenizer();
  bench::reportBusyOverIdleOnText(state, kMeasurements, 100, [&](const std::string& text) {
    return splitIntoChunks(text, *tokenizer, 50, 50, 0, corvane::PocketTtsLanguage::english);
  });
}
BENCHMARK(splitMeasurementsBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

// One chunk of `words` words, no end of speech: (words + 2) × 12.5 frames.
void generateFrames(benchmark::State& state) {
  corvane::testing::PocketTtsScriptedModels scripted(6);
  std::string text;
  for (int word = 0; word < state.range(0); ++word) text += "word ";
  std::int64_t frames = 0;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    auto generator = std::make_unique<StreamingGenerator>();
    generator->constants.tokenizer = benchTokenizer();
    generator->constants.bosEmbedding.assign(32, 0.0F);
    generator->constants.textEmbedTable.assign(2000 * 1024, 0.5F);
    generator->chunks = {{text, false}};
    generator->condModel = scripted.condStep();
    generator->condPrefillModel = scripted.condPrefill();
    generator->useCondPrefill = true;
    generator->stepModel = scripted.flowLMStep();
    generator->flowModel = scripted.flowDecoder();
    generator->mimiModel = scripted.mimiDecoder();
    generator->condLayerKeys = scripted.conditionerKeys();
    generator->condPrefillLayerKeys = scripted.conditionerKeys();
    generator->flowlmLayerKeys = scripted.flowLMKeys();
    generator->mimiKeys = scripted.mimiKeys();
    generator->mimiState.tensors["conv0_prev"] =
        platform::ml::MLMultiArray::create({1, 4}, platform::ml::MLMultiArrayDataType::float32);
    generator->bosEmb = makeBosEmbeddingArray(generator->constants.bosEmbedding);
    corvane::PocketTtsFrameSink sink;
    const auto before = allocationCount();
    generator->run({}, sink);
    allocations += allocationCount() - before;
    frames += static_cast<std::int64_t>((state.range(0) + 2) * 12.5);
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames));
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
  // Seconds of host time per frame over the 0.08 s of audio it holds.
  state.counters["share_of_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * 0.08,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(generateFrames)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
