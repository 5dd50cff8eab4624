// Kokoro v3's CPU work. The native source and its spectrum for the longest utterance (2000
// acoustic frames, 4000 F0 frames, 50 s of audio) against that audio's duration (goal: under
// 1%), with the framing product alone beside it for scale (the sines of nine harmonics and the
// phases' arc tangents cost more than the product). Verifying a complete v3 folder against
// hashing the same bytes held in one buffer (goal: at most 1.5 times the CPU time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/models/model_registry.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_native_source.h"
#include "engine/tts/kokoro/v3/testing/kokoro_v3_hub_release.h"
#include "platform/dsp/blas.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace V3 = corvane::KokoroAneV3Assets;
using corvane::KokoroAneV3NativeSource;

constexpr std::size_t kF0Frames = 4000;
constexpr double kAudioSeconds = 50.0;

KokoroAneV3NativeSource benchSource() {
  KokoroAneV3NativeSource::Parameters parameters;
  parameters.linearWeights = {0.9F, 0.5F, 0.3F, 0.2F, 0.1F, 0.1F, 0.05F, 0.05F, 0.02F};
  parameters.linearBias = 0.01F;
  for (int bin = 0; bin < 11; ++bin) {
    for (int r = 0; r < 20; ++r) {
      const double window = 0.5 - 0.5 * std::cos(2 * M_PI * r / 20);
      parameters.realBasis.push_back(
          static_cast<float>(window * std::cos(2 * M_PI * bin * r / 20)));
      parameters.imagBasis.push_back(
          static_cast<float>(-window * std::sin(2 * M_PI * bin * r / 20)));
    }
  }
  return KokoroAneV3NativeSource(parameters);
}

void nativeSourceAndSpectrum(benchmark::State& state) {
  const auto source = benchSource();
  std::vector<float> f0(kF0Frames);
  for (std::size_t k = 0; k < f0.size(); ++k) f0[k] = k % 40 < 30 ? 120.0F + k % 50 : 0.0F;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto spectrum = source.sourceSpectrum(source.harmonicSource(f0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(spectrum);
  }
  state.counters["fraction_of_audio"] =
      seconds / static_cast<double>(state.iterations()) / kAudioSeconds;
}
BENCHMARK(nativeSourceAndSpectrum)->Unit(benchmark::kMillisecond);

void framingProductAlone(benchmark::State& state) {
  const std::size_t columns = kF0Frames * 300 / 5 + 1;
  const std::vector<float> basis(22 * 20, 0.25F);
  const std::vector<float> frames(20 * columns, 0.5F);
  std::vector<float> product(22 * columns);
  for (auto _ : state) {
    platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no, 22, columns,
                         20, 1.0F, basis, frames, 0.0F, product);
    benchmark::DoNotOptimize(product.data());
  }
}
BENCHMARK(framingProductAlone)->Unit(benchmark::kMillisecond);

// A complete English folder of about 40 MB, verified once from the loopback hub.
struct VerifiedFolder {
  VerifiedFolder() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    for (const auto& package : V3::requiredPackages()) {
      release.v3Files[package + ".mlpackage/model.onnx"] = std::string(8 << 20, 'w');
    }
    pins = release.publish(hub);
    V3::ensureAssets(corvane::KokoroAneVariant::english, root.path(), pins);
    for (const auto& [path, content] : release.v3Files) bytes += content;
    for (const auto& [path, content] : release.baseFiles) bytes += content;
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder root;
  corvane::testing::HubRelease release;
  V3::Pins pins;
  std::string bytes;
};

VerifiedFolder& verifiedFolder() {
  static VerifiedFolder folder;
  return folder;
}

void verifyCompleteFolder(benchmark::State& state) {
  auto& folder = verifiedFolder();
  for (auto _ : state) {
    auto path =
        V3::ensureAssets(corvane::KokoroAneVariant::english, folder.root.path(), folder.pins);
    benchmark::DoNotOptimize(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(folder.bytes.size()));
}
BENCHMARK(verifyCompleteFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void hashTheSameBytesInOneBuffer(benchmark::State& state) {
  auto& folder = verifiedFolder();
  for (auto _ : state) {
    auto digest = corvane::testing::sha256Of(folder.bytes);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(folder.bytes.size()));
}
BENCHMARK(hashTheSameBytesInOneBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
