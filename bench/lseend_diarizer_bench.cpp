// The LS-EEND diarizer outside its model, on a scripted model of a 100 ms geometry (8 kHz, 10
// frames of 10 mel frames per chunk, 23 bands, 4 speakers) that answers at once with an array
// made beforehand.
//  - BM_LseendMinute feeds a minute of audio in 100 ms buffers, processing after each, and
//    finalizes; outside_model_percent is the time less the stand-in's own (run alone as often in
//    the same process) as a share of the audio's duration (goal: below 1).
//  - BM_LseendAllocationsPerChunk: heap allocations per chunk after warm-up (goal: 0), from two
//    streams of different lengths, less the stand-in's own per call. The streams hand their
//    updates to one caller-kept update, as a live caller does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/diarization/lseend/lseend_diarizer.h"
#include "engine/diarization/lseend/lseend_input.h"
#include "engine/diarization/lseend/lseend_model.h"
#include "engine/diarization/lseend/testing/scripted_lseend_model.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace {

using corvane::LSEENDDiarizer;
using corvane::LSEENDMetadata;
using corvane::LSEENDModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const char* const kBenchUrl = "/bench/ls_eend_100ms.mlmodelc";

LSEENDMetadata benchMetadata() {
  LSEENDMetadata m;
  m.chunkSize = 10;
  m.frameDurationSeconds = 0.1f;
  m.maxSpeakers = 4;
  m.sampleRate = 8000;
  m.maxNspks = 6;
  m.hopLength = 80;
  m.winLength = 200;
  m.nMels = 23;
  m.contextSize = 7;
  m.subsampling = 10;
  m.convDelay = 9;
  m.nUnits = 256;
  m.nHeads = 4;
  m.encNLayers = 4;
  m.decNLayers = 2;
  m.convKernelSize = 15;
  return m;
}

class InstantLseendModel {
 public:
  InstantLseendModel()
      : probs_(MLMultiArray::create({1, 10, 4}, MLMultiArrayDataType::float32, 0.7)),
        model_(kBenchUrl,
               corvane::testing::lseendModelDescription(benchMetadata(), benchMetadata().encode()),
               [this](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return platform::ml::testing::ScriptedOutputs{{"probs", probs_}};
               }) {}

  int predictions() const { return model_.predictionCount(); }

 private:
  std::shared_ptr<MLMultiArray> probs_;
  platform::ml::testing::ScriptedModel model_;
};

std::vector<float> speechLike(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 8000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.3 * std::sin(static_cast<double>(i) * 0.07) *
                                    std::sin(static_cast<double>(i) * 0.0011));
  }
  return samples;
}

// A stream of `seconds` of audio in 100 ms buffers; returns the chunks run.
int streamSeconds(const std::shared_ptr<LSEENDModel>& model, const std::vector<float>& audio,
                  InstantLseendModel& stand) {
  const int before = stand.predictions();
  // A live caller bounds the predictions the timeline keeps: an unbounded history grows with
  // the session, by design.
  corvane::DiarizerTimelineConfig timeline = LSEENDDiarizer::defaultTimelineConfig();
  timeline.maxStoredFrames = 50;  // the last five seconds
  LSEENDDiarizer diarizer(model, timeline);
  corvane::DiarizerTimelineUpdate update;
  for (std::size_t start = 0; start < audio.size(); start += 800) {
    benchmark::DoNotOptimize(
        diarizer.processSamples(std::span(audio).subspan(start, 800), std::nullopt, update));
  }
  diarizer.finalizeSession();
  return stand.predictions() - before;
}

// The stand-in alone, with the session's one input, as often as `calls`.
double standInSeconds(LSEENDModel& model, int calls) {
  corvane::LSEENDInput input(benchMetadata());
  std::vector<float> out;
  out.reserve(64);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    out.clear();
    model.predict(input, out);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_LseendMinute(benchmark::State& state) {
  InstantLseendModel stand;
  const auto model =
      std::make_shared<LSEENDModel>(kBenchUrl, platform::ml::MLComputeUnits::cpuOnly);
  const auto audio = speechLike(60.0);
  double total = 0;
  double standIn = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const int chunks = streamSeconds(model, audio, stand);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    standIn += standInSeconds(*model, chunks);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["outside_model_percent"] = 100.0 * (total - standIn) / runs / 60.0;
  state.counters["stand_in_percent"] = 100.0 * standIn / runs / 60.0;
}
BENCHMARK(BM_LseendMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LseendAllocationsPerChunk(benchmark::State& state) {
  InstantLseendModel stand;
  const auto model =
      std::make_shared<LSEENDModel>(kBenchUrl, platform::ml::MLComputeUnits::cpuOnly);
  const auto shortAudio = speechLike(10.0);
  const auto longAudio = speechLike(30.0);
  corvane::LSEENDInput input(benchMetadata());
  std::vector<float> out;
  out.reserve(64);
  // Once first, so that what a process does only once falls outside the two measured streams.
  streamSeconds(model, shortAudio, stand);
  for (auto _ : state) {
    const auto a0 = allocationCount();
    const int shortChunks = streamSeconds(model, shortAudio, stand);
    const auto a1 = allocationCount();
    const int longChunks = streamSeconds(model, longAudio, stand);
    const auto a2 = allocationCount();
    model->predict(input, out);
    out.clear();
    const auto s0 = allocationCount();
    model->predict(input, out);
    out.clear();
    const auto s1 = allocationCount();
    const double perChunk =
        static_cast<double>((a2 - a1) - (a1 - a0)) / static_cast<double>(longChunks - shortChunks);
    state.counters["allocations_per_chunk"] = perChunk - static_cast<double>(s1 - s0);
    state.counters["stand_in_allocations_per_call"] = static_cast<double>(s1 - s0);
  }
}
BENCHMARK(BM_LseendAllocationsPerChunk)->Iterations(1);

}  // namespace
