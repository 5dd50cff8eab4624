// The Mandarin front end on 10,000 characters with a polyphone model that answers at once,
// against the HMM cut of the same characters alone (goal: at most 5 times).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/mandarin_g2pw_model.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/utf8.h"

namespace {

using corvane::MandarinJiebaHmm;
using corvane::MandarinJiebaHmmTables;

const char* const kSentence = "我们今天去银行办事，行人很多，天气很好。";

std::string tenThousandCharacters() {
  std::string text;
  std::size_t count = 0;
  while (count < 10000) {
    text += kSentence;
    count += platform::text::utf32(kSentence).size();
  }
  return text;
}

std::uint32_t scalarOf(const char* character) {
  return static_cast<std::uint32_t>(platform::text::utf32(character).front());
}

MandarinJiebaHmmTables benchTables() {
  MandarinJiebaHmmTables tables;
  tables.start = {-1, -10, -10, -1.5};
  for (auto& row : tables.trans) row = {-1, -1, -1, -1};
  for (const char32_t c : platform::text::utf32(kSentence)) {
    tables.emit[platform::text::utf8(std::u32string(1, c))] = {-1, -2, -1, -1};
  }
  return tables;
}

corvane::MandarinPinyinDict benchDict() {
  return corvane::MandarinPinyinDict({{"我们", {"wǒ", "men"}},
                                      {"今天", {"jīn", "tiān"}},
                                      {"银行", {"yín", "háng"}},
                                      {"天气", {"tiān", "qì"}},
                                      {"很好", {"hěn", "hǎo"}}},
                                     {{scalarOf("去"), {"qù"}},
                                      {scalarOf("办"), {"bàn"}},
                                      {scalarOf("事"), {"shì"}},
                                      {scalarOf("行"), {"xíng", "háng"}},
                                      {scalarOf("人"), {"rén"}},
                                      {scalarOf("很"), {"hěn"}},
                                      {scalarOf("多"), {"duō"}}});
}

void frontEndWithInstantModel(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const auto url = folder / "g2pw.mlmodelc";
  const auto logits =
      platform::ml::MLMultiArray::create({1, 2}, platform::ml::MLMultiArrayDataType::float32, 0.5);
  platform::ml::MLModelDescription description;
  platform::ml::MLFeatureDescription output;
  output.name = "logits";
  description.outputDescriptions = {output};
  const platform::ml::testing::ScriptedModel scripted(
      url, description, [&](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{{"logits", logits}};
      });
  std::ofstream(folder / "vocab.txt") << "[PAD]\n[UNK]\n[CLS]\n[SEP]\n行\n";
  std::ofstream(folder / "POLYPHONIC_CHARS.txt") << "行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n";
  const auto g2pw = std::make_shared<corvane::MandarinG2pwModel>(
      platform::ml::MLModel::load(url), corvane::MandarinBertTokenizer::load(folder / "vocab.txt"),
      corvane::MandarinPolyphoneCatalog::load(folder / "POLYPHONIC_CHARS.txt"), 512);
  const corvane::MandarinG2P g2p(benchDict(), MandarinJiebaHmm(benchTables()), g2pw);
  const std::string text = tenThousandCharacters();
  for (auto _ : state) {
    std::string phonemes = g2p.phonemize(text);
    benchmark::DoNotOptimize(phonemes);
  }
}

void hmmCutAlone(benchmark::State& state) {
  const MandarinJiebaHmm hmm(benchTables());
  const std::string text = tenThousandCharacters();
  for (auto _ : state) {
    auto words = hmm.cut(text);
    benchmark::DoNotOptimize(words);
  }
}

BENCHMARK(frontEndWithInstantModel)->Unit(benchmark::kMillisecond);
BENCHMARK(hmmCutAlone)->Unit(benchmark::kMillisecond);

}  // namespace
