// One hour of audio through the Whisper transcribe task on instant scripted models: what the task
// itself costs (windows, prompts, filters, sampling, segments) as a share of the audio's
// duration. The goal is under 1%. The scripted models still read every sample of a window and
// answer every step, so the share is an upper bound.
#include <benchmark/benchmark.h>

#include <chrono>

#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/transcribe_task.h"

namespace {

using Tok = larkspur::testing::TestWhisperTokenizer;
using larkspur::testing::DecoderStepView;

constexpr std::int64_t kRate = 16000;
constexpr std::int64_t kHourSamples = 3600 * kRate;

// Every window says ten words and the 20 s timestamp after its prompt.
void hourScript(const DecoderStepView& step, std::span<float> logits) {
  if (!step.consistent || step.cacheLength < 3) return larkspur::testing::favour(logits, Tok::kFox);
  static const std::vector<std::int64_t> transcript = {
      Tok::kHello, Tok::kWorld, Tok::kThe,   Tok::kQuick, Tok::kFox,           Tok::kHello,
      Tok::kWorld, Tok::kThe,   Tok::kQuick, Tok::kFox,   Tok::timestamp(1000)};
  const auto at = static_cast<std::size_t>(step.cacheLength - 3);
  larkspur::testing::favour(logits, at < transcript.size() ? transcript[at] : Tok::kEnd);
}

void BM_OneHourThroughTheTranscribeTask(benchmark::State& state) {
  larkspur::testing::ScriptedWhisperFrontEnd frontEnd("/scripted/MelSpectrogram.mlmodelc",
                                                      "/scripted/AudioEncoder.mlmodelc", 480000);
  larkspur::testing::ScriptedWhisperDecoder model("/scripted/TextDecoder.mlmodelc", {}, hourScript);
  larkspur::testing::ScriptedWhisperPrefill prefill("/scripted/TextDecoderContextPrefill.mlmodelc",
                                                    4);
  auto tokenizer = std::make_shared<Tok>();
  auto featureExtractor = std::make_shared<larkspur::FeatureExtractor>();
  auto audioEncoder = std::make_shared<larkspur::AudioEncoder>();
  auto textDecoder = std::make_shared<larkspur::TextDecoder>();
  featureExtractor->setModel(frontEnd.loadMel());
  audioEncoder->setModel(frontEnd.loadEncoder());
  textDecoder->setModel(model.load());
  textDecoder->setTokenizer(tokenizer);
  textDecoder->setIsModelMultilingual(true);
  auto prefillData = std::make_shared<larkspur::TextDecoderContextPrefill>();
  prefillData->setModel(prefill.load());
  textDecoder->setPrefillData(prefillData);
  const std::vector<float> audio(kHourSamples, 0.5f);

  double seconds = 0;
  std::size_t segments = 0;
  for (auto _ : state) {
    larkspur::TranscribeTask task({}, nullptr, nullptr, audioEncoder, featureExtractor,
                                  std::make_shared<larkspur::SegmentSeeker>(), textDecoder,
                                  tokenizer);
    const auto start = std::chrono::steady_clock::now();
    const auto result = task.run(audio, larkspur::DecodingOptions{}, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    segments = result->segments().size();
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["percent_of_audio"] =
      100.0 * seconds / static_cast<double>(state.iterations()) / 3600.0;
}
BENCHMARK(BM_OneHourThroughTheTranscribeTask)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
