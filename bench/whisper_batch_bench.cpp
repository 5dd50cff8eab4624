// 32 arrays through the Whisper facade's batch entry point on scripted models whose every
// decoder prediction does the same fixed work: the speed-up of running them side by side on the
// cores this process may use, against one at a time, in the same run (aim: at least 0.7 times
// the core count). The same work on plain threads gives the machine's own speed-up at the time.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/transcribe_task.h"
#include "whisper/shell/larkspur.h"

namespace {

using Tok = larkspur::testing::TestWhisperTokenizer;
using larkspur::testing::DecoderStepView;

constexpr std::size_t arrayCount = 32;

// Work that stands for one prediction of a real decoder, the same every time.
float predictionWork() {
  float sum = 0;
  for (int i = 0; i < 200000; ++i) sum += std::sin(static_cast<float>(i) * 1e-3f);
  return sum;
}

void tenWordsScript(const DecoderStepView& step, std::span<float> logits) {
  benchmark::DoNotOptimize(predictionWork());
  if (!step.consistent || step.cacheLength < 3) return larkspur::testing::favour(logits, Tok::kFox);
  static const std::vector<std::int64_t> transcript = {
      Tok::kHello, Tok::kWorld, Tok::kThe,   Tok::kQuick, Tok::kFox,          Tok::kHello,
      Tok::kWorld, Tok::kThe,   Tok::kQuick, Tok::kFox,   Tok::timestamp(250)};
  const auto at = static_cast<std::size_t>(step.cacheLength - 3);
  larkspur::testing::favour(logits, at < transcript.size() ? transcript[at] : Tok::kEnd);
}

// The facade with its components on scripted models: every array runs the real transcribe task.
class ScriptedModelsLarkspur final : public larkspur::Larkspur {
 public:
  ScriptedModelsLarkspur() : Larkspur(unloaded()) {
    scriptedFeatureExtractor_->setModel(scriptedFrontEnd_.loadMel());
    scriptedAudioEncoder_->setModel(scriptedFrontEnd_.loadEncoder());
    scriptedTextDecoder_->setModel(scriptedDecoder_.load());
    scriptedTextDecoder_->setTokenizer(scriptedTokenizer_);
    scriptedTextDecoder_->setIsModelMultilingual(true);
  }

  ResultList runTranscribeTask(std::span<const float> audioArray,
                               const std::optional<larkspur::DecodingOptions>& decodeOptions,
                               const larkspur::TranscriptionCallback& callback,
                               const SegmentDiscoveryCallback&, std::stop_token stop) override {
    larkspur::TranscribeTask task(
        {}, nullptr, nullptr, scriptedAudioEncoder_, scriptedFeatureExtractor_,
        std::make_shared<larkspur::SegmentSeeker>(), scriptedTextDecoder_, scriptedTokenizer_);
    return {task.run(audioArray, decodeOptions, callback, stop)};
  }

 private:
  static larkspur::LarkspurConfig unloaded() {
    larkspur::LarkspurConfig config;
    config.download = false;
    config.load = false;
    return config;
  }

  larkspur::testing::ScriptedWhisperFrontEnd scriptedFrontEnd_{
      "/scripted/MelSpectrogram.mlmodelc", "/scripted/AudioEncoder.mlmodelc", 480000};
  larkspur::testing::ScriptedWhisperDecoder scriptedDecoder_{
      "/scripted/TextDecoder.mlmodelc", {}, tenWordsScript};
  std::shared_ptr<Tok> scriptedTokenizer_ = std::make_shared<Tok>();
  std::shared_ptr<larkspur::FeatureExtractor> scriptedFeatureExtractor_ =
      std::make_shared<larkspur::FeatureExtractor>();
  std::shared_ptr<larkspur::AudioEncoder> scriptedAudioEncoder_ =
      std::make_shared<larkspur::AudioEncoder>();
  std::shared_ptr<larkspur::TextDecoder> scriptedTextDecoder_ =
      std::make_shared<larkspur::TextDecoder>();
};

double secondsForBatch(ScriptedModelsLarkspur& engine, std::int64_t workers) {
  const std::vector<std::vector<float>> arrays(arrayCount, std::vector<float>(5 * 16000, 0.5f));
  larkspur::DecodingOptions options;
  options.concurrentWorkerCount = workers;
  const auto start = std::chrono::steady_clock::now();
  const auto outcomes = engine.transcribeArraysWithResults(arrays, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& outcome : outcomes) {
    if (outcome.error || outcome.results.empty()) return -1;
  }
  return seconds;
}

// The same fixed work on plain threads: the speed-up the machine itself gives right now, so a
// busy machine is told apart from the facade holding its arrays back.
double secondsForPlainThreads(int threads) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> next{0};
  const auto work = [&] {
    while (next.fetch_add(1) < 400) benchmark::DoNotOptimize(predictionWork());
  };
  {
    std::vector<std::jthread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BatchSpeedUpOverTheCores(benchmark::State& state) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  const int cores = CPU_COUNT(&allowed);
  ScriptedModelsLarkspur engine;
  // An untimed round first: the BLAS library's own thread pool, started when it loads, spins for
  // a while before it sleeps, and would take cores from the timed rounds.
  secondsForBatch(engine, cores);
  double oneAtATime = 0;
  double sideBySide = 0;
  double plainOne = 0;
  double plainAll = 0;
  for (auto _ : state) {
    const double one = secondsForBatch(engine, 1);
    const double all = secondsForBatch(engine, cores);
    if (one < 0 || all < 0) {
      state.SkipWithError("an array was not transcribed");
      return;
    }
    oneAtATime += one;
    sideBySide += all;
    plainOne += secondsForPlainThreads(1);
    plainAll += secondsForPlainThreads(cores);
  }
  const double speedUp = oneAtATime / sideBySide;
  state.counters["cores"] = cores;
  state.counters["machine_speed_up"] = plainOne / plainAll;
  state.counters["share_of_machine_speed_up"] = speedUp / (plainOne / plainAll);
  state.counters["speed_up"] = speedUp;
  state.counters["speed_up_per_core"] = speedUp / cores;
}
BENCHMARK(BM_BatchSpeedUpOverTheCores)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
