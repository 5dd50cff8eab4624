// The Nemotron 3 diarizer outside its model, on a scripted model of the "fast" preset (720 ms
// chunks with 320 ms of right context, 8 speakers, 512-value embeddings) that answers at once
// with arrays made beforehand.
//  - BM_Nemotron3FastMinute streams a minute of audio in 100 ms buffers, processing after each,
//    and finishes; outside_model_percent is the time less the stand-in's own (the bare prediction
//    run alone as often, in the same process) as a share of the audio's duration (goal: below 1).
//  - BM_Nemotron3AllocationsPerChunk: heap allocations per chunk in steady state (goal: 0): 40 s
//    streamed after 40 s of warm-up, which reaches the speaker cache's compressions, less the
//    stand-in's own per call. The frames go to one caller-kept result, as a live caller keeps
//    them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/diarization/nemotron3/nemotron3_diarizer.h"
#include "engine/diarization/nemotron3/testing/small_nemotron3.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace {

using corvane::Nemotron3Config;
using corvane::Nemotron3Diarizer;
using corvane::Nemotron3Models;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const char* const kNemotron3BenchUrl = "/bench/Nemotron3Diarizer_fast.mlmodelc";

class InstantNemotron3Model {
 public:
  InstantNemotron3Model()
      : preds_(MLMultiArray::create({1, 317, 8}, MLMultiArrayDataType::float32, 0.3)),
        hires_(MLMultiArray::create({1, 317 * 8, 8}, MLMultiArrayDataType::float32, 0.3)),
        embs_(MLMultiArray::create({1, 13, 512}, MLMultiArrayDataType::float32, 0.1)),
        model_(kNemotron3BenchUrl,
               corvane::testing::nemotron3ModelDescription(Nemotron3Config::fast()),
               [this](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return platform::ml::testing::ScriptedOutputs{{"speaker_preds", preds_},
                                                               {"speaker_preds_10ms", hires_},
                                                               {"chunk_pre_encode_embs", embs_}};
               }) {}

  int predictions() const { return model_.predictionCount(); }

 private:
  std::shared_ptr<MLMultiArray> preds_;
  std::shared_ptr<MLMultiArray> hires_;
  std::shared_ptr<MLMultiArray> embs_;
  platform::ml::testing::ScriptedModel model_;
};

Nemotron3Models benchModels() {
  return Nemotron3Models(Nemotron3Config::fast(), platform::ml::MLModel::load(kNemotron3BenchUrl),
                         std::vector<float>(512, 0.0f), std::nullopt, 0.0);
}

std::vector<float> speechLike(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.3 * std::sin(static_cast<double>(i) * 0.05) *
                                    std::sin(static_cast<double>(i) * 0.0007));
  }
  return samples;
}

// Audio in 100 ms pieces, processed after each; the frames go to one caller-kept result, as a
// live caller keeps it.
void feed(Nemotron3Diarizer& diarizer, const std::vector<float>& audio,
          corvane::Nemotron3ChunkResult& frames) {
  for (std::size_t start = 0; start < audio.size(); start += 1600) {
    diarizer.appendAudio(
        std::span(audio).subspan(start, std::min<std::size_t>(1600, audio.size() - start)));
    benchmark::DoNotOptimize(diarizer.processBufferedAudio(frames));
  }
}

int streamAudio(const std::vector<float>& audio, InstantNemotron3Model& stand) {
  const int before = stand.predictions();
  Nemotron3Diarizer diarizer(Nemotron3Config::fast(), benchModels());
  corvane::Nemotron3ChunkResult frames;
  feed(diarizer, audio, frames);
  benchmark::DoNotOptimize(diarizer.finishStream(frames));
  return stand.predictions() - before;
}

// The bare prediction with the inputs and backings the diarizer uses.
class BarePrediction {
 public:
  BarePrediction()
      : models_(benchModels()),
        input_(std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"chunk", models_.chunkArray()},
            {"chunk_lengths", models_.chunkLengthArray()},
            {"spkcache", models_.spkcacheArray()},
            {"spkcache_lengths", models_.chunkLengthArray()},
            {"fifo", models_.fifoArray()},
            {"fifo_lengths", models_.chunkLengthArray()}}) {}

  void run() { benchmark::DoNotOptimize(models_.predict(input_)); }

 private:
  Nemotron3Models models_;
  platform::ml::MLDictionaryFeatureProvider input_;
};

void BM_Nemotron3FastMinute(benchmark::State& state) {
  InstantNemotron3Model stand;
  const auto audio = speechLike(60.0);
  BarePrediction bare;
  double total = 0;
  double standIn = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const int chunks = streamAudio(audio, stand);
    const auto streamed = std::chrono::steady_clock::now();
    for (int i = 0; i < chunks; ++i) bare.run();
    const auto ended = std::chrono::steady_clock::now();
    total += std::chrono::duration<double>(streamed - started).count();
    standIn += std::chrono::duration<double>(ended - streamed).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["outside_model_percent"] = 100.0 * (total - standIn) / runs / 60.0;
  state.counters["stand_in_percent"] = 100.0 * standIn / runs / 60.0;
}
BENCHMARK(BM_Nemotron3FastMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Nemotron3AllocationsPerChunk(benchmark::State& state) {
  InstantNemotron3Model stand;
  BarePrediction bare;
  // The speaker cache first overflows after about 24 s: what follows 40 s is steady state,
  // compressions included.
  const auto warmUp = speechLike(40.0);
  const auto measured = speechLike(40.0);
  for (auto _ : state) {
    Nemotron3Diarizer diarizer(Nemotron3Config::fast(), benchModels());
    corvane::Nemotron3ChunkResult frames;
    feed(diarizer, warmUp, frames);
    const int before = stand.predictions();
    const auto a0 = allocationCount();
    feed(diarizer, measured, frames);
    const auto a1 = allocationCount();
    const int chunks = stand.predictions() - before;
    bare.run();
    const auto s0 = allocationCount();
    bare.run();
    const auto s1 = allocationCount();
    const auto standIn = static_cast<double>(s1 - s0);
    state.counters["allocations_per_chunk"] =
        (static_cast<double>(a1 - a0) - standIn * chunks) / static_cast<double>(chunks);
    state.counters["stand_in_allocations_per_call"] = standIn;
  }
}
BENCHMARK(BM_Nemotron3AllocationsPerChunk)->Iterations(1);

}  // namespace
