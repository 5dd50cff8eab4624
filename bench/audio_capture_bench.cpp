// The recording path's costs: converting, metering and writing one captured chunk, and the time
// from a press to the first sample of a primed capture in the recording.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "app/audio/audio_recorder.h"
#include "app/audio/tap_writer.h"
#include "app/audio/writer_box.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/virtual_clock.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::audio::PcmBuffer;

constexpr std::uint32_t chunkFrames = 2048;
constexpr double captureRate = 48000;
constexpr double chunkSeconds = chunkFrames / captureRate;

std::shared_ptr<PcmBuffer> speechLikeChunk(const platform::audio::FormatRef& format) {
  auto chunk = PcmBuffer::make(format, chunkFrames);
  for (std::uint32_t c = 0; c < format->channelCount; ++c) {
    for (std::uint32_t i = 0; i < chunkFrames; ++i) {
      const double t = i / captureRate;
      chunk->channelData(c)[i] =
          static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                             0.1 * std::sin(2 * std::numbers::pi * 1800 * t));
    }
  }
  chunk->setFrameLength(chunkFrames);
  return chunk;
}

// One 2048-frame 48 kHz stereo chunk through the writer: conversion to 16 kHz mono, metering and
// the file write. "percentOfChunk" is the time per chunk in percent of the 42.7 ms the chunk
// lasts (the aim: under 1 on one core).
void BM_ConvertMeterWriteChunk(benchmark::State& state) {
  platform::testing::TemporaryFolder folder;
  platform::clock::VirtualClock clock;
  const auto input = platform::audio::makeFormat(captureRate, 2);
  auto [meter, meterInput] = sayl::AudioMeterStream::make(sayl::StreamBuffering::newest);
  auto file = std::make_unique<platform::audio::AudioFileWriter>(
      folder.path() / "recording.wav", platform::audio::AudioFileSettings{});
  sayl::WriterBox box(clock);
  box.installWriter(sayl::TapWriter::make(std::move(file), input,
                                          platform::audio::makeFormat(16000, 1), meterInput,
                                          std::nullopt, clock));
  const auto chunk = speechLikeChunk(input);
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) box.route(chunk);
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  state.counters["percentOfChunk"] = 100 * spent / (double(state.iterations()) * chunkSeconds);
  box.takeWriter()->close();
}
BENCHMARK(BM_ConvertMeterWriteChunk);

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "audio_capture_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

template <typename T>
void waitFor(const platform::async::DetachedTask<T>& task) {
  while (!task.isFinished()) platform::async::testing::settle();
}

// From the press (the start of a recording on a primed capture) to the first captured sample
// written into the recording.
void BM_PrimedStartLatency(benchmark::State& state) {
  application();
  platform::testing::TemporaryFolder folder;
  platform::clock::VirtualClock clock;
  platform::audio::testing::FakeAudioSystem system;  // delivers only when asked
  platform::store::UserDefaults defaults(folder.path() / "defaults.json");
  const auto mic = system.addDevice({.uid = "mic", .name = "Mic", .inputChannels = 2});
  system.setDefaultDevice(platform::audio::DeviceScope::input, mic);
  sayl::AudioRecorder recorder({.audio = system,
                                .defaults = defaults,
                                .clock = clock,
                                .recordingsFolder = folder.path(),
                                .recordPermission = {},
                                .recordingSamples = {}});
  waitFor(platform::async::DetachedTask<void>::start([&] { return recorder.primeCapture(); }));

  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    const auto start = platform::async::DetachedTask<std::filesystem::path>::start(
        [&] { return recorder.startRecording(false); });
    waitFor(start);
    std::optional<sayl::AudioMeterStream> meter;
    waitFor(platform::async::DetachedTask<void>::start(
        [&]() -> QCoro::Task<void> { meter = co_await recorder.meterFrames(); }));
    // The fake hands the chunk over on this thread: once its meter frame is out, the first
    // samples are in the file (the resampler may need a second chunk to let any out).
    do {
      system.deliver(mic, chunkFrames);
    } while (!meter->tryNext());
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());

    waitFor(platform::async::DetachedTask<void>::start([&] { return recorder.cancelRecording(); }));
  }
}
BENCHMARK(BM_PrimedStartLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
