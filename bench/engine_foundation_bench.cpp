// The engine's audio front end against references nobody here wrote, timed in the same run:
//  - log-mel frames per second of AudioMelSpectrogram against numpy's batched FFT version
//    (tools/engine/mel_reference.py), one thread each;
//  - conversion of a ten-minute 44.1 kHz stereo file to 16 kHz mono against the sox command.
// Compare BM_MelFrames' frames_per_second with BM_MelNumpyReference's, and the two conversion
// times with each other.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/audio_converter.h"
#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/audio/audio_file.h"
#include "platform/testing/temporary_folder.h"

namespace {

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
BENCHMARK(BM_MelFrames)->Unit(benchmark::kMillisecond);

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
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr ||
        std::sscanf(line, "frames_per_second=%lf", &rate) != 1) {
      state.SkipWithError("the numpy reference did not run");
      return;
    }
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
