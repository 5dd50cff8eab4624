// The live Unified recognizer outside its models, on scripted models that answer at once.
//  - BM_UnifiedLiveMinute feeds a minute of audio in 100 ms buffers and finishes, on the machine
//    as it is (/0) and on a busy one (/1); share_of_audio_percent is the wall time taken as a
//    share of the audio's duration (goal: below 2 on the busy machine).
//  - BM_UnifiedMelWindow and BM_BareMelWindow: the front end of one 70/7/7 window (mel and
//    per-band normalisation into the encoder's layout) against one bare mel pass of the same
//    window in the same run.
//  - BM_UnifiedAllocationsPerWindow: heap allocations per window in the first and in the tenth
//    minute of one ten-minute stream; the two should be equal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bench/busy_machine.h"
#include "bench/counting_allocator.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/unified_mel_extractor.h"
#include "engine/foundation/audio_mel_spectrogram.h"

namespace {

using corvane::StreamingUnifiedAsrManager;
using corvane::UnifiedConfig;
using corvane::testing::ScriptedUnifiedModels;

constexpr int bufferSamples = 1600;

std::vector<float> spokenMinutes(int minutes) {
  std::vector<int> longOnsets;
  std::vector<int> doubleOnsets;
  const int frames = minutes * 750;
  for (int onset = 3; onset + 6 < frames; onset += 12) {
    (onset / 12 % 2 == 0 ? longOnsets : doubleOnsets).push_back(onset);
  }
  return ScriptedUnifiedModels::burstAudio(UnifiedConfig{}, frames, longOnsets, doubleOnsets);
}

void feed(StreamingUnifiedAsrManager& recognizer, std::span<const float> audio) {
  for (std::size_t at = 0; at < audio.size(); at += bufferSamples) {
    recognizer.appendSamples(
        audio.subspan(at, std::min<std::size_t>(bufferSamples, audio.size() - at)));
    recognizer.processBufferedAudio();
  }
}

// Arg 1: beside 2 × N busy loops on the N CPUs this process may use (run it under taskset).
void BM_UnifiedLiveMinute(benchmark::State& state) {
  ScriptedUnifiedModels models;
  StreamingUnifiedAsrManager recognizer;
  recognizer.loadModelsFromDirectory(models.folder());
  const std::vector<float> audio = spokenMinutes(1);
  std::optional<bench::BusyLoad> load;
  if (state.range(0) != 0) load.emplace(2 * bench::availableCores());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    recognizer.reset();
    feed(recognizer, audio);
    benchmark::DoNotOptimize(recognizer.finish());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["share_of_audio_percent"] =
      100.0 * seconds / static_cast<double>(state.iterations()) / 60.0;
}

void BM_UnifiedMelWindow(benchmark::State& state) {
  corvane::UnifiedMelExtractor extractor(128, UnifiedConfig{}.windowSamples());
  std::vector<float> window = spokenMinutes(1);
  window.resize(static_cast<std::size_t>(UnifiedConfig{}.windowSamples()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(extractor.extract(window, static_cast<int>(window.size())));
  }
}

void BM_BareMelWindow(benchmark::State& state) {
  corvane::AudioMelSpectrogram mel(16000, 128, 512, 160, 400, 1, 0.97f, 5.9604645e-8f,
                                   corvane::AudioMelSpectrogram::LogFloorMode::additive, false);
  std::vector<float> window = spokenMinutes(1);
  window.resize(static_cast<std::size_t>(UnifiedConfig{}.windowSamples()));
  const int frames = UnifiedConfig{}.windowSamples() / 160 + 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mel.computeFlat(window, 0, corvane::AudioMelSpectrogram::PaddingMode::center, frames));
  }
}

void BM_UnifiedAllocationsPerWindow(benchmark::State& state) {
  ScriptedUnifiedModels models;
  const std::vector<float> audio = spokenMinutes(10);
  const std::size_t minute = 16000 * 60;
  for (auto _ : state) {
    StreamingUnifiedAsrManager recognizer;
    recognizer.loadModelsFromDirectory(models.folder());
    const auto perWindow = [&](std::size_t from) {
      const int windowsBefore = recognizer.processedChunks();
      const std::int64_t before = allocationCount();
      feed(recognizer, std::span(audio).subspan(from, minute));
      return static_cast<double>(allocationCount() - before) /
             std::max(1, recognizer.processedChunks() - windowsBefore);
    };
    const double first = perWindow(0);
    for (std::size_t from = minute; from < 9 * minute; from += minute) {
      feed(recognizer, std::span(audio).subspan(from, minute));
    }
    const double tenth = perWindow(9 * minute);
    state.counters["first_minute"] = first;
    state.counters["tenth_minute"] = tenth;
  }
}

BENCHMARK(BM_UnifiedLiveMinute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnifiedMelWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMelWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnifiedAllocationsPerWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
