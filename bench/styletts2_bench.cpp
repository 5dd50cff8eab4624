// StyleTTS2's host work. The reference log-mel of 10 s at 24 kHz against one bare transform
// pass over the same frames (goal: at most 2 times). The aligned frames of a chunk (the duration
// features and the text features, each repeated over its tokens' frames) against the two BLAS
// products with the alignment matrix that they replace (goal: at most 1.2 times).
//
// On a shared machine the two sides of the mel's ratio, timed as two benchmarks, each see the
// machine as it is at their own moment, and their ratio moves with the load between them.
// referenceMelOverBareTransforms times them in alternating rounds, on the machine as it is and
// beside busy loops (bench/busy_machine.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "bench/busy_machine.h"
#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_glue_ops.h"
#include "engine/tts/styletts2/styletts2_mel_extractor.h"
#include "platform/dsp/blas.h"
#include "platform/dsp/real_fft.h"

namespace {

namespace C = corvane::StyleTTS2Constants;

std::vector<float> tenSecondsOfTone() {
  std::vector<float> audio(10 * C::sampleRate);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    audio[i] = 0.3F * std::sin(0.05F * static_cast<float>(i)) + 0.01F * static_cast<float>(i % 7);
  }
  return audio;
}

corvane::StyleTTS2MelExtractor referenceExtractor() {
  return {C::melNFFT,       C::melWinLength, C::melHopLength, C::nMels,
          C::melSampleRate, C::melMean,      C::melStd,       C::melLogEps};
}

// The transforms and power spectra of the mel's frames, and nothing else.
class BareTransforms {
 public:
  explicit BareTransforms(std::span<const float> audio)
      : audio_(audio),
        transform_(platform::dsp::RealFft::make(C::melNFFT)),
        power_(transform_->binCount()),
        frames_(audio.size() / C::melHopLength + 1) {}

  void run() {
    for (std::size_t frame = 0; frame + 1 < frames_; ++frame) {
      const std::size_t start = std::min(frame * C::melHopLength, audio_.size() - C::melNFFT);
      transform_->forward(audio_.subspan(start, C::melNFFT));
      transform_->powerSpectrum(power_);
    }
    benchmark::DoNotOptimize(power_.data());
  }

 private:
  std::span<const float> audio_;
  std::unique_ptr<platform::dsp::RealFft> transform_;
  std::vector<float> power_;
  std::size_t frames_;
};

void referenceMel(benchmark::State& state) {
  const auto extractor = referenceExtractor();
  const std::vector<float> audio = tenSecondsOfTone();
  for (auto _ : state) {
    auto mel = extractor.extract(audio);
    benchmark::DoNotOptimize(mel);
  }
}

void bareTransforms(benchmark::State& state) {
  const std::vector<float> audio = tenSecondsOfTone();
  BareTransforms bare(audio);
  for (auto _ : state) bare.run();
}

struct Seconds {
  double wall = 0;
  double thread = 0;  // on the CPU, in this thread
};

template <typename Work>
Seconds secondsOf(Work&& work) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double threadStart = bench::threadSeconds();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
          bench::threadSeconds() - threadStart};
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Alternating rounds of the mel and the bare transforms: the medians of the rounds' ratios of
// their time on the CPU ("over_bare", the code's own cost) and of their wall time
// ("wall_over_bare"). On a busy machine the wall time adds the waits between the time slices the
// scheduler gives the work, and a mel of a few milliseconds waits more often than the shorter
// bare pass.
void reportMelOverBare(benchmark::State& state) {
  constexpr int kRounds = 101;
  const auto extractor = referenceExtractor();
  const std::vector<float> audio = tenSecondsOfTone();
  BareTransforms bare(audio);
  std::vector<double> onCpu;
  std::vector<double> onWall;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Seconds mel = secondsOf([&] { benchmark::DoNotOptimize(extractor.extract(audio)); });
      const Seconds transforms = secondsOf([&] { bare.run(); });
      onCpu.push_back(mel.thread / transforms.thread);
      onWall.push_back(mel.wall / transforms.wall);
    }
  }
  state.counters["over_bare"] = median(onCpu);
  state.counters["wall_over_bare"] = median(onWall);
}

void referenceMelOverBareTransforms(benchmark::State& state) { reportMelOverBare(state); }

void referenceMelOverBareTransformsBusyMachine(benchmark::State& state) {
  const bench::BusyLoad load(2 * bench::availableCores());
  reportMelOverBare(state);
}

// A chunk of 120 tokens of 4 frames each, with 512 prosody and 512 text channels.
constexpr std::size_t kTokens = 120;
constexpr std::size_t kChannels = 512;

void alignedFrames(benchmark::State& state) {
  const std::vector<std::int64_t> durations(kTokens, 4);
  const std::vector<float> d(kTokens * kChannels, 0.5F);
  const std::vector<float> tEn(kChannels * kTokens, 0.25F);
  std::vector<float> en(kChannels * kTokens * 4);
  std::vector<float> asr(kChannels * kTokens * 4);
  for (auto _ : state) {
    corvane::StyleTTS2GlueOps::alignFrames(d, kChannels, durations, true, en);
    corvane::StyleTTS2GlueOps::alignFrames(tEn, kChannels, durations, false, asr);
    benchmark::DoNotOptimize(en.data());
    benchmark::DoNotOptimize(asr.data());
  }
}

void twoBareProducts(benchmark::State& state) {
  const std::size_t frames = kTokens * 4;
  const std::vector<float> a(kChannels * kTokens, 0.5F);
  const std::vector<float> b(kTokens * frames, 1.0F);
  std::vector<float> c(kChannels * frames);
  for (auto _ : state) {
    for (int product = 0; product < 2; ++product) {
      platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no, kChannels,
                           frames, kTokens, 1.0F, a, b, 0.0F, c);
    }
    benchmark::DoNotOptimize(c.data());
  }
}

BENCHMARK(referenceMel)->Unit(benchmark::kMillisecond);
BENCHMARK(bareTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMelOverBareTransforms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMelOverBareTransformsBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(alignedFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(twoBareProducts)->Unit(benchmark::kMicrosecond);

}  // namespace
