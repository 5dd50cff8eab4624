// Long-audio transcription outside the models: one hour of 16 kHz audio, read from disk through
// ChunkProcessor on scripted Parakeet models that answer at once.
//  - BM_ChunkedHourOverhead times the whole call, then the same number of bare chunk decodes on
//    the same recognizer in the same run; overhead_percent is the difference as a share of the
//    audio's duration (goal: below 1).
//  - peak_heap_MB is the largest heap in use during the call above what was in use before it,
//    sampled every millisecond (the recording itself stays in its memory-mapped file).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/disk_backed_audio_sample_source.h"
#include "platform/testing/temporary_folder.h"

namespace {

using corvane::AsrManager;
using corvane::AsrModelVersion;
using corvane::ChunkProcessor;
using corvane::testing::ScriptedParakeetModels;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t samplesPerFrame = 1280;
constexpr std::int64_t hourSamples = 16000LL * 3600;

// One word every six frames, written frame by frame so the bench itself never holds the hour.
void writeSpokenHour(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::vector<float> frame(samplesPerFrame);
  for (std::int64_t k = 0; k < hourSamples / samplesPerFrame; ++k) {
    std::fill(frame.begin(), frame.end(), 0.0f);
    if (k % 6 == 2) ScriptedParakeetModels::writeToken(frame, 0, 10 + static_cast<int>(k % 900));
    out.write(reinterpret_cast<const char*>(frame.data()),
              static_cast<std::streamsize>(frame.size() * sizeof(float)));
  }
}

std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The largest heap in use while alive, sampled every millisecond.
class HeapPeak {
 public:
  HeapPeak() : baseline_(heapInUse()), peak_(baseline_) {
    sampler_ = std::thread([this] {
      while (!done_.load()) {
        peak_ = std::max(peak_.load(), heapInUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~HeapPeak() { stop(); }

  double megabytesAboveBaseline() {
    stop();
    return static_cast<double>(peak_.load() - std::min(peak_.load(), baseline_)) / 1e6;
  }

 private:
  void stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
  }

  std::size_t baseline_;
  std::atomic<std::size_t> peak_;
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

void BM_ChunkedHourOverhead(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const auto file = folder / "hour.raw";
  writeSpokenHour(file);
  auto source = std::make_shared<corvane::DiskBackedAudioSampleSource>(file);
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  corvane::ASRConfig config;
  config.parallelChunkConcurrency = 1;
  AsrManager manager(config, scripted.models());
  const ChunkProcessor processor = ChunkProcessor::standard(source);

  for (auto _ : state) {
    const int runsBefore = scripted.preprocessorRuns();
    const std::int64_t allocationsBefore = allocationCount();
    HeapPeak heap;
    const Clock::time_point start = Clock::now();
    const corvane::ASRResult result = processor.process(manager, start, {}, std::nullopt);
    const double whole = std::chrono::duration<double>(Clock::now() - start).count();
    const double peakMegabytes = heap.megabytesAboveBaseline();
    const std::int64_t allocations = allocationCount() - allocationsBefore;
    benchmark::DoNotOptimize(result.text.data());
    const int chunks = scripted.preprocessorRuns() - runsBefore;

    // The same number of chunk decodes alone: what the models and the decoder cost.
    std::vector<float> samples(238080);
    const Clock::time_point decodesStart = Clock::now();
    for (int i = 0; i < chunks; ++i) {
      source->copySamples(samples, static_cast<std::int64_t>(i) * 206080,
                          static_cast<std::int64_t>(samples.size()));
      benchmark::DoNotOptimize(processor.decodeChunk(samples, 2, 0, 0, false, manager, 240000,
                                                     std::nullopt, std::nullopt, i, 0));
    }
    const double decodes = std::chrono::duration<double>(Clock::now() - decodesStart).count();

    state.counters["chunks"] = chunks;
    state.counters["whole_s"] = whole;
    state.counters["decodes_s"] = decodes;
    state.counters["overhead_percent"] = std::max(0.0, whole - decodes) / 3600.0 * 100.0;
    state.counters["peak_heap_MB"] = peakMegabytes;
    state.counters["allocations"] = static_cast<double>(allocations);
  }
}
BENCHMARK(BM_ChunkedHourOverhead)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
