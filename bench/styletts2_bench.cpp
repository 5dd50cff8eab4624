// StyleTTS2's host work. The reference log-mel of 10 s at 24 kHz against one bare transform
// pass over the same frames (goal: at most 2 times). The aligned frames of a chunk (the duration
// features and the text features, each repeated over its tokens' frames) against the two BLAS
// products with the alignment matrix that they replace (goal: at most 1.2 times).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

void referenceMel(benchmark::State& state) {
  const corvane::StyleTTS2MelExtractor extractor(C::melNFFT, C::melWinLength, C::melHopLength,
                                                 C::nMels, C::melSampleRate, C::melMean, C::melStd,
                                                 C::melLogEps);
  const std::vector<float> audio = tenSecondsOfTone();
  for (auto _ : state) {
    auto mel = extractor.extract(audio);
    benchmark::DoNotOptimize(mel);
  }
}

void bareTransforms(benchmark::State& state) {
  const std::vector<float> audio = tenSecondsOfTone();
  auto transform = platform::dsp::RealFft::make(C::melNFFT);
  std::vector<float> power(transform->binCount());
  const std::size_t frames = audio.size() / C::melHopLength + 1;
  for (auto _ : state) {
    for (std::size_t frame = 0; frame + 1 < frames; ++frame) {
      const std::size_t start = std::min(frame * C::melHopLength, audio.size() - C::melNFFT);
      transform->forward(std::span<const float>(audio).subspan(start, C::melNFFT));
      transform->powerSpectrum(power);
    }
    benchmark::DoNotOptimize(power.data());
  }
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
BENCHMARK(alignedFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(twoBareProducts)->Unit(benchmark::kMicrosecond);

}  // namespace
