// The engine's audio front end against references nobody here wrote, timed in the same run:
//  - log-mel frames per second of AudioMelSpectrogram against numpy's batched FFT version
//    (tools/engine/mel_reference.py), one thread each;
//  - conversion of a ten-minute 44.1 kHz stereo file to 16 kHz mono against the sox command.
//  - the same mel and conversion work beside busy loops (the *BusyMachine variants, see
//    bench/busy_machine.h), and the first mel of a fresh process, idle and busy.
// Compare BM_MelFrames' frames_per_second with BM_MelNumpyReference's, and the two conversion
// times with each other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/busy_machine.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/audio/audio_file.h"
#include "platform/testing/temporary_folder.h"

namespace {

// The rate in the reference script's "frames_per_second=<number>" line.
std::optional<double> reportedFramesPerSecond(std::string_view line) {
  constexpr std::string_view kKey = "frames_per_second=";
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  double rate = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), rate);
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return rate;
}

// The reference script in the source tree (a compiler cache may hand the compiler this file's
// path relative to the build folder, so __FILE__ does not locate it).
std::string melReference() { return SAYL_MEL_REFERENCE; }

std::vector<float> testAudio(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = 0.3f * std::sin(0.13f * static_cast<float>(i)) +
                 0.1f * std::sin(0.021f * static_cast<float>(i));
  }
  return samples;
}

void BM_MelFrames(benchmark::State& state) {
  corvane::AudioMelSpectrogram mel;
  const auto audio = testAudio(16000 * 10);
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto result = mel.computeFlat(audio);
    benchmark::DoNotOptimize(result.features.data());
    frames += result.frameCount;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MelFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MelFramesBusyMachine(benchmark::State& state) {
  corvane::AudioMelSpectrogram mel;
  const auto audio = testAudio(16000 * 10);
  bench::reportBusyOverIdle(state,
                            [&] { return static_cast<double>(mel.computeFlat(audio).frameCount); });
}
BENCHMARK(BM_MelFramesBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

// Milliseconds from a fresh process's start of the front end to its first features (the probe
// times itself, so starting the process does not count); a negative value when it failed.
double firstMelMilliseconds() {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(SAYL_FIRST_MEL_PROBE, "r"), ::pclose);
  char line[128] = {};
  if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) return -1;
  const std::string_view text(line);
  constexpr std::string_view key = "first_mel_ms=";
  if (!text.starts_with(key)) return -1;
  double milliseconds = -1;
  std::from_chars(text.data() + key.size(), text.data() + text.size(), milliseconds);
  return milliseconds;
}

double medianOfFirstMels(int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(firstMelMilliseconds());
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

// The first mel of a process pays for the transform's plan: medians of seven fresh processes on
// the machine as it is, then beside the busy loops.
void BM_FirstMelOfAProcess(benchmark::State& state) {
  constexpr int kRuns = 7;
  const int loops = 2 * bench::availableCores();
  double idle = 0, busy = 0;
  for (auto _ : state) {
    idle = medianOfFirstMels(kRuns);
    const bench::BusyLoad load(loops);
    busy = medianOfFirstMels(kRuns);
  }
  if (idle < 0 || busy < 0) {
    state.SkipWithError("the first-mel probe did not run");
    return;
  }
  state.counters["idle_ms"] = idle;
  state.counters["busy_ms"] = busy;
  state.counters["busy_over_idle"] = busy / idle;
  state.counters["fair_share"] = bench::fairShareFactor(bench::availableCores(), loops, 1);
}
BENCHMARK(BM_FirstMelOfAProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MelNumpyReference(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const auto audio = testAudio(16000 * 10);
  const auto input = folder.path() / "signal.f32";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(audio.data()),
             static_cast<std::streamsize>(audio.size() * sizeof(float)));
  const std::string command = std::string(
                                  "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 "
                                  "/usr/bin/python3 '") +
                              melReference() + "' '" + input.string() + "' '" +
                              (folder.path() / "features.f32").string() + "' timing=1";
  double rate = 0;
  for (auto _ : state) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char line[128] = {};
    const std::optional<double> reported =
        pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr ? reportedFramesPerSecond(line)
                                                                     : std::nullopt;
    if (!reported) {
      state.SkipWithError("the numpy reference did not run");
      return;
    }
    rate = *reported;
  }
  state.counters["frames_per_second"] = rate;
}
BENCHMARK(BM_MelNumpyReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten minutes of 44.1 kHz stereo, written once for both conversion benchmarks.
const std::filesystem::path& tenMinuteFile() {
  static const platform::testing::TemporaryFolder folder;
  static const std::filesystem::path path = [] {
    const auto file = folder.path() / "ten-minutes.wav";
    platform::audio::AudioFileWriter writer(file, {44100, 2});
    constexpr std::uint32_t kBlock = 44100;
    platform::audio::PcmBuffer block(writer.processingFormat(), kBlock);
    for (std::uint32_t second = 0; second < 600; ++second) {
      for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t i = 0; i < kBlock; ++i) {
          const float t = static_cast<float>(i) / 44100.0f;
          block.channelData(c)[i] = 0.3f * std::sin(6.2831853f * (220.0f + 110.0f * c) * t);
        }
      }
      block.setFrameLength(kBlock);
      writer.write(block);
    }
    writer.close();
    return file;
  }();
  return path;
}

void BM_ConvertTenMinutesStereo(benchmark::State& state) {
  const auto& file = tenMinuteFile();
  const corvane::AudioConverter converter;
  for (auto _ : state) {
    const auto samples = converter.resampleAudioFile(file);
    benchmark::DoNotOptimize(samples.data());
  }
}
BENCHMARK(BM_ConvertTenMinutesStereo)->Iterations(3)->Unit(benchmark::kMillisecond);

// Units: seconds of audio converted.
void BM_ConvertTenMinutesStereoBusyMachine(benchmark::State& state) {
  const auto& file = tenMinuteFile();
  const corvane::AudioConverter converter;
  bench::reportBusyOverIdle(state, [&] {
    return static_cast<double>(converter.resampleAudioFile(file).size()) / 16000.0;
  });
}
BENCHMARK(BM_ConvertTenMinutesStereoBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConvertTenMinutesStereoSox(benchmark::State& state) {
  const auto& file = tenMinuteFile();
  const auto output = file.parent_path() / "sox.wav";
  const std::string command =
      "sox '" + file.string() + "' -e floating-point -b 32 -c 1 -r 16000 '" + output.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed");
      return;
    }
  }
}
BENCHMARK(BM_ConvertTenMinutesStereoSox)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
