// Vocabulary boosting outside the CTC models: VocabularyBoostingSession::rescore of a 15 s
// transcript on scripted CTC models that answer at once, for 10, 100 and 1,000 terms, on the
// machine as it is (second argument 0) and beside 2 × N busy loops on the N CPUs this process may
// use (1; run it under taskset). share_of_audio_percent is the wall time of one rescore as a
// share of the 15 s (goal at 100 terms: below 1 on the busy machine).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/busy_machine.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
#include "engine/foundation/asr_result.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// Letters as CTC pieces: "▁" is 0, a to z 1 to 26, the blank 27.
constexpr int sessionBlank = 27;
constexpr int sessionFrames = 188;

// Models that hear only blanks, at once.
struct InstantCtcModels {
  explicit InstantCtcModels(const std::filesystem::path& folder) {
    MLModelDescription mel;
    mel.inputDescriptions = {
        multiArrayFeature("audio", {1, corvane::CtcKeywordSpotter::maxModelSamples},
                          MLMultiArrayDataType::float32),
        multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
    melModel = std::make_unique<ScriptedModel>(
        folder / "MelSpectrogram.mlmodelc", mel, [](const auto&, auto*) {
          return ScriptedOutputs{
              {"melspectrogram_features",
               MLMultiArray::create({1, 1, sessionFrames}, MLMultiArrayDataType::float32, 0)}};
        });
    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("melspectrogram_features", {1, 1, sessionFrames},
                          MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("input_1", {1, 1, 1, 1}, MLMultiArrayDataType::float16)};
    encoderModel = std::make_unique<ScriptedModel>(
        folder / "AudioEncoder.mlmodelc", encoder, [](const auto&, auto*) {
          auto logits = MLMultiArray::create({1, sessionFrames, sessionBlank + 1},
                                             MLMultiArrayDataType::float32, 0);
          for (std::int64_t t = 0; t < sessionFrames; ++t) {
            const std::int64_t index[] = {0, t, sessionBlank};
            logits->setValue(index, 9.0);
          }
          return ScriptedOutputs{{"ctc_head_raw_output", logits}};
        });
    models.melSpectrogram = platform::ml::MLModel::load(folder / "MelSpectrogram.mlmodelc");
    models.encoder = platform::ml::MLModel::load(folder / "AudioEncoder.mlmodelc");
    models.vocabulary[0] = "\u2581";
    for (char c = 'a'; c <= 'z'; ++c) models.vocabulary[c - 'a' + 1] = std::string(1, c);
    models.folder = folder;
  }

  std::unique_ptr<ScriptedModel> melModel;
  std::unique_ptr<ScriptedModel> encoderModel;
  corvane::CtcModels models;
};

std::string randomWord(std::mt19937& random) {
  std::uniform_int_distribution<int> length(4, 10);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string word;
  for (int i = length(random); i > 0; --i) word += static_cast<char>(letter(random));
  return word;
}

void BM_SessionRescoreFifteenSeconds(benchmark::State& state) {
  platform::testing::TemporaryFolder folder;
  {
    std::string vocab = "\"\u2581\": 0";
    for (char c = 'a'; c <= 'z'; ++c) {
      vocab += ", \"" + std::string(1, c) + "\": " + std::to_string(c - 'a' + 1);
    }
    std::ofstream(folder.path() / "tokenizer.json")
        << R"({"model": {"type": "BPE", "vocab": {)" << vocab << R"(}, "merges": []}})";
  }
  const InstantCtcModels ctc(folder.path());
  std::mt19937 random(11);
  corvane::CustomVocabularyContext vocabulary;
  for (int i = 0; i < state.range(0); ++i) vocabulary.terms.emplace_back(randomWord(random));
  const auto session =
      corvane::VocabularyBoostingSession::make(vocabulary, ctc.models, std::nullopt);

  // Forty words spread over 15 s, each half of its slot.
  std::string transcript;
  std::vector<corvane::TokenTiming> timings;
  for (int i = 0; i < 40; ++i) {
    const std::string word = randomWord(random);
    transcript += (i ? " " : "") + word;
    timings.push_back({"\u2581" + word, 0, i * 0.375, i * 0.375 + 0.19, 1.0f});
  }
  const std::vector<float> audio(16000 * 15, static_cast<float>(sessionBlank));
  std::optional<bench::BusyLoad> load;
  if (state.range(1) != 0) load.emplace(2 * bench::availableCores());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(session.rescore(transcript, timings, audio));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["share_of_audio_percent"] =
      100.0 * seconds / static_cast<double>(state.iterations()) / 15.0;
}

BENCHMARK(BM_SessionRescoreFifteenSeconds)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
