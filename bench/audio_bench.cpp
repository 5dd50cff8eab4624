// Conversion of one capture chunk (2048 frames, 48 kHz stereo) into the recording format (16 kHz
// mono), as the share of the chunk's own 42.7 ms that it costs on one core; and the same
// conversion beside busy loops (bench/busy_machine.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "bench/busy_machine.h"
#include "platform/audio/audio_converter.h"

namespace {

using platform::audio::AudioConverter;
using platform::audio::makeFormat;
using platform::audio::PcmBuffer;

constexpr std::uint32_t frames = 2048;

std::shared_ptr<PcmBuffer> captureChunk(const AudioConverter& converter) {
  auto chunk = PcmBuffer::make(converter.inputFormat(), frames);
  for (std::uint32_t c = 0; c < 2; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      chunk->channelData(c)[i] = 0.3f * std::sin(0.13f * static_cast<float>(i));
    }
  }
  chunk->setFrameLength(frames);
  return chunk;
}

void BM_ConvertCaptureChunk(benchmark::State& state) {
  auto converter = AudioConverter::make(makeFormat(48000, 2), makeFormat(16000, 1));
  const auto chunk = captureChunk(*converter);
  auto output = PcmBuffer::make(converter->outputFormat(), converter->outputCapacityFor(frames));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    output->setFrameLength(0);
    benchmark::DoNotOptimize(converter->convert(*chunk, *output));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double chunkSeconds = frames / 48000.0;
  state.counters["percentOfChunk"] =
      100.0 * elapsed.count() / static_cast<double>(state.iterations()) / chunkSeconds;
}
BENCHMARK(BM_ConvertCaptureChunk);

// Units: capture chunks.
void BM_ConvertCaptureChunkBusyMachine(benchmark::State& state) {
  auto converter = AudioConverter::make(makeFormat(48000, 2), makeFormat(16000, 1));
  const auto chunk = captureChunk(*converter);
  auto output = PcmBuffer::make(converter->outputFormat(), converter->outputCapacityFor(frames));
  bench::reportBusyOverIdle(state, [&] {
    output->setFrameLength(0);
    benchmark::DoNotOptimize(converter->convert(*chunk, *output));
    return 1.0;
  });
}
BENCHMARK(BM_ConvertCaptureChunkBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
