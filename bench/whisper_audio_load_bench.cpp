// Loading a ten-minute 44.1 kHz stereo recording as the Whisper engine's 16 kHz mono samples,
// against sox converting the same file in the same run (aim: at most 1.5 times sox's time), and
// the load's peak memory against one 600 s segment of 16 kHz samples plus the result.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/shell/audio_file_loading.h"

namespace {

namespace fs = std::filesystem;

constexpr double recordingSeconds = 600;
constexpr double recordingRate = 44100;

const fs::path& tenMinuteRecording() {
  static const platform::testing::TemporaryFolder folder;
  static const fs::path path = [] {
    const fs::path file = folder / "ten-minutes.wav";
    platform::audio::AudioFileWriter writer(file, {.sampleRate = recordingRate, .channelCount = 2});
    constexpr std::uint32_t block = 44100;
    auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(), block);
    std::uint32_t seed = 1;
    for (std::uint64_t written = 0; written < recordingSeconds * recordingRate; written += block) {
      buffer->setFrameLength(block);
      for (std::uint32_t i = 0; i < block; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        const float tone = 0.3f * std::sin(0.0627f * static_cast<float>(written + i));
        buffer->channelData(0)[i] = tone + 0.05f * noise;
        buffer->channelData(1)[i] = tone - 0.05f * noise;
      }
      writer.write(*buffer);
    }
    writer.close();
    return file;
  }();
  return path;
}

// The process's peak resident memory in kB since the last reset.
long peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    const std::size_t digits = line.find_first_not_of(" \t", 6);
    long kilobytes = 0;
    if (digits != std::string::npos) {
      std::from_chars(line.data() + digits, line.data() + line.size(), kilobytes);
    }
    return kilobytes;
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_LoadTenMinutesAsWhisperSamples(benchmark::State& state) {
  const fs::path& file = tenMinuteRecording();
  double peakOverBaseKb = 0;
  for (auto _ : state) {
    resetPeakResident();
    const long before = peakResidentKilobytes();
    const auto samples = larkspur::loadAudioAsFloatArray(
        file, larkspur::AudioInputConfig::SumChannels{}, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(samples.data());
    peakOverBaseKb = static_cast<double>(peakResidentKilobytes() - before);
  }
  // One 600 s segment of 16 kHz float samples and the result of the same size.
  const double budgetKb = 2 * 600.0 * 16000 * sizeof(float) / 1024;
  state.counters["peak_over_budget"] = peakOverBaseKb / budgetKb;
}

void BM_SoxConvertsTheSameFile(benchmark::State& state) {
  const fs::path& file = tenMinuteRecording();
  const std::string command = "sox '" + file.string() + "' -r 16000 -c 1 -e floating-point '" +
                              (file.parent_path() / "sox.wav").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  }
}

BENCHMARK(BM_LoadTenMinutesAsWhisperSamples)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SoxConvertsTheSameFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
