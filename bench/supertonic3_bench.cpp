// Supertonic-3's host work. Preparing text: cutting 10,000 characters into chunks and
// normalising each, against ICU's compatibility decomposition of each chunk on its own (goal: at
// most 5 times; the decomposition of the whole text in one call is shown for scale), and cutting
// 1 to 400 KB of one long sentence (goal: the same time per KB at every size; 100 KB also beside
// busy loops). One chunk with instant scripted models (each returns an array it already holds),
// against the copies and draws any chunk needs (goal: at most 3 times; one copy of the latent
// alone is shown for scale).
#include <benchmark/benchmark.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/text_growth.h"
#include "engine/models/testing/test_files.h"
#include "engine/tts/supertonic3/supertonic3_model_store.h"
#include "engine/tts/supertonic3/supertonic3_synthesizer.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using corvane::Supertonic3UnicodeProcessor;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

std::string tenThousandCharacters() {
  const std::string sentences =
      "The quick brown fox, which had waited all day, jumped over the lazy dog. "
      "Dr. Moreau asked whether caf\u00E9 prices rose \u2014 they did! "
      "\u201CWhy?\u201D she said; nobody knew. ";
  std::string text;
  while (text.size() < 10000) text += sentences;
  text.resize(10000);
  return text;
}

void prepareAndChunk(benchmark::State& state) {
  const std::string text = tenThousandCharacters();
  for (auto _ : state) {
    for (const std::string& chunk : Supertonic3UnicodeProcessor::splitIntoChunks(text, 70)) {
      std::string prepared = Supertonic3UnicodeProcessor::preprocess(chunk, "en");
      benchmark::DoNotOptimize(prepared);
    }
  }
}

// One long sentence full of abbreviations, each followed by a space as a sentence end would be.
constexpr std::string_view kAbbreviations =
    "Dr. Moreau and Mr. Smith of Acme Inc. met Prof. Lee on St. James Ave. near the Rd. and ";

void chunkAbbreviationsGrowth(benchmark::State& state) {
  bench::reportTimePerKilobyte(state, kAbbreviations, [](const std::string& text) {
    return Supertonic3UnicodeProcessor::splitIntoChunks(text, 300);
  });
}

void chunkAbbreviationsBusyMachine(benchmark::State& state) {
  bench::reportBusyOverIdleOnText(state, kAbbreviations, 100, [](const std::string& text) {
    return Supertonic3UnicodeProcessor::splitIntoChunks(text, 300);
  });
}

void icuDecompositionAlone(benchmark::State& state) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(tenThousandCharacters());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  for (auto _ : state) {
    icu::UnicodeString decomposed = nfkd->normalize(text, status);
    benchmark::DoNotOptimize(decomposed);
  }
}

// The reference the preparation is held to: each chunk decomposed on its own, from UTF-8 to
// UTF-8, as the engine must (the text is normalised chunk by chunk). Decomposing the whole text
// at once is kept beside it for scale: one call over ASCII-rich text is far cheaper than 143.
void icuDecompositionOfEachChunk(benchmark::State& state) {
  const std::vector<std::string> chunks =
      Supertonic3UnicodeProcessor::splitIntoChunks(tenThousandCharacters(), 70);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  for (auto _ : state) {
    for (const std::string& chunk : chunks) {
      std::string decomposed;
      nfkd->normalize(icu::UnicodeString::fromUTF8(chunk), status).toUTF8String(decomposed);
      benchmark::DoNotOptimize(decomposed);
    }
  }
}

// Four models that hand back arrays they made beforehand: what remains is the engine's own
// work around them.
class InstantModels {
 public:
  explicit InstantModels(const fs::path& base) : folder_(base / "supertonic-3") {
    const std::int64_t frames = 15;  // one second of audio
    latent_ = MLMultiArray::create({1, 144, frames}, MLMultiArrayDataType::float32, 0.25);
    add("DurationPredictor.mlmodelc", "duration",
        MLMultiArray::create({1}, MLMultiArrayDataType::float32, 1.0));
    add("TextEncoder.mlmodelc", "text_emb",
        MLMultiArray::create({1, 256, 128}, MLMultiArrayDataType::float32));
    add("VectorEstimator.mlmodelc", "denoised_latent", latent_);
    add("Vocoder.mlmodelc", "wav",
        MLMultiArray::create({1, frames * 3072}, MLMultiArrayDataType::float32));
    std::ofstream(folder_ / "unicode_indexer.json") << "[0]";
    std::ofstream(folder_ / "tts.json") << corvane::Supertonic3Config::defaults().encode();
  }

  std::int64_t latentCount() const { return latent_->count(); }

 private:
  void add(const std::string& name, const std::string& output,
           std::shared_ptr<MLMultiArray> array) {
    corvane::testing::writeCompiledModel(folder_ / name);
    models_.push_back(std::make_unique<ScriptedModel>(
        folder_ / name, platform::ml::MLModelDescription{},
        [output, array](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
          return ScriptedOutputs{{output, array}};
        }));
  }

  fs::path folder_;
  std::shared_ptr<MLMultiArray> latent_;
  std::vector<std::unique_ptr<ScriptedModel>> models_;
};

void chunkWithInstantModels(benchmark::State& state) {
  const platform::testing::TemporaryFolder temporary;
  const InstantModels models(temporary.path());
  const auto option = corvane::Supertonic3VectorEstimator::fp16Dynamic();
  auto store = std::make_shared<corvane::Supertonic3ModelStore>(
      temporary.path(), platform::ml::MLComputeUnits::cpuOnly, option);
  store->loadIfNeeded();
  const corvane::Supertonic3Synthesizer synthesizer(
      store, std::make_shared<const Supertonic3UnicodeProcessor>(std::vector<std::int64_t>(128, 1)),
      [] { return 0.5; });
  const corvane::Supertonic3VoiceStyle style{"M1",
                                             std::vector<float>(50 * 256, 0.5F),
                                             {1, 50, 256},
                                             std::vector<float>(128, 0.5F),
                                             {1, 8, 16}};
  for (auto _ : state) {
    auto audio = synthesizer.synthesizeChunk("A sentence of ordinary length for one chunk.", "en",
                                             style, 8, 1.0F);
    benchmark::DoNotOptimize(audio);
  }
}

// What one chunk must do at the least, whatever the engine: copy each array it hands the models
// or takes from them once (the styles, the text embedding, the latent into and out of each of
// the eight steps, the waveform) and draw the latent's Gaussian noise, which a seed must
// reproduce and no copy stands for. The chunk is held to at most 3 times this.
void copiesAndDrawsOfTheChunk(benchmark::State& state) {
  const std::size_t latent = 144 * 15;
  const std::vector<float> styleTtl(50 * 256, 0.5F);
  const std::vector<float> styleDp(8 * 16, 0.5F);
  const std::vector<float> textEmbedding(256 * 128, 0.25F);
  const std::vector<float> latentValues(latent, 0.25F);
  const std::vector<float> wav(15 * 3072, 0.1F);
  std::vector<float> target(styleTtl.size() + styleDp.size() + textEmbedding.size() + 16 * latent +
                            wav.size());
  std::vector<float> noise(latent);
  std::vector<double> uniforms(2 * latent);
  for (std::size_t i = 0; i < uniforms.size(); ++i) uniforms[i] = 0.05 + 0.9 * (i % 97) / 97.0;
  for (auto _ : state) {
    float* out = target.data();
    for (const auto* array : {&styleTtl, &styleDp, &textEmbedding}) {
      out = std::copy(array->begin(), array->end(), out);
    }
    for (int copy = 0; copy < 16; ++copy) {
      out = std::copy(latentValues.begin(), latentValues.end(), out);
    }
    std::copy(wav.begin(), wav.end(), out);
    for (std::size_t i = 0; i < noise.size(); ++i) {
      const double u1 = std::max(uniforms[2 * i], 0.0001);
      const double u2 = uniforms[2 * i + 1];
      noise[i] = static_cast<float>(std::cos(6.283185 * u2) * std::sqrt(-2.0 * std::log(u1)));
    }
    benchmark::DoNotOptimize(noise.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

void copyOfTheLatent(benchmark::State& state) {
  const std::vector<float> latent(144 * 15, 0.25F);
  std::vector<float> copy(latent.size());
  for (auto _ : state) {
    std::copy(latent.begin(), latent.end(), copy.begin());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(prepareAndChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(chunkAbbreviationsGrowth)->Apply(bench::growthSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(chunkAbbreviationsBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(icuDecompositionAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(icuDecompositionOfEachChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(chunkWithInstantModels)->Unit(benchmark::kMicrosecond);
BENCHMARK(copiesAndDrawsOfTheChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyOfTheLatent)->Unit(benchmark::kMicrosecond);

}  // namespace
