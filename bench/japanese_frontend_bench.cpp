// Japanese front end: the tokenizer against libmecab on the same compiled dictionary and real
// sentences (goal: at most 2x), opening the dictionary against one read of sys.dic (goal: at most
// 0.1x), and the word list's grouping on runs of 200 and 2,000 words (goal: the long run at most
// 15x the short one), and a katakana run of 1,000 and 10,000 characters (the long run about ten
// times the short one). The setup checks that both segmenters give the same words.
#include <benchmark/benchmark.h>
#include <mecab.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "engine/tts/frontend/japanese_phoneme_tokens.h"
#include "engine/tts/frontend/japanese_tokenizer.h"
#include "platform/files/read_file.h"

namespace {

std::vector<std::string> japaneseBenchSentences() {
  std::ifstream input(std::string(CORVANE_JA_TOKENIZER_REFERENCE) + "/sentences.txt");
  std::vector<std::string> sentences;
  for (std::string line; std::getline(input, line);) sentences.push_back(line);
  return sentences;
}

std::unique_ptr<MeCab::Tagger> japaneseBenchMecab() {
  const std::string arguments = std::string("-r /dev/null -d ") + CORVANE_JA_TEST_DICTIONARY;
  return std::unique_ptr<MeCab::Tagger>(MeCab::createTagger(arguments.c_str()));
}

// The words libmecab finds, white space left out as our tokenizer leaves it out.
std::vector<std::string> mecabSurfaces(MeCab::Tagger& tagger, const std::string& sentence) {
  std::vector<std::string> surfaces;
  for (const MeCab::Node* node = tagger.parseToNode(sentence.c_str()); node != nullptr;
       node = node->next) {
    if (node->stat == MECAB_NOR_NODE || node->stat == MECAB_UNK_NODE) {
      surfaces.emplace_back(node->surface, node->length);
    }
  }
  return surfaces;
}

void BM_JapaneseTokenizer(benchmark::State& state) {
  const auto sentences = japaneseBenchSentences();
  const corvane::JapaneseTokenizer tokenizer(
      std::make_shared<const corvane::JapaneseMecabDictionary>(CORVANE_JA_TEST_DICTIONARY));
  const auto tagger = japaneseBenchMecab();
  if (sentences.empty() || !tagger) {
    state.SkipWithError("no sentences or no mecab");
    return;
  }
  for (const auto& sentence : sentences) {
    std::vector<std::string> ours;
    for (const auto& word : tokenizer.tokenize(sentence)) ours.push_back(word.surface);
    if (ours != mecabSurfaces(*tagger, sentence)) {
      state.SkipWithError(("the segmenters disagree on " + sentence).c_str());
      return;
    }
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& sentence : sentences) {
      auto words = tokenizer.tokenize(sentence);
      benchmark::DoNotOptimize(words);
      bytes += static_cast<std::int64_t>(sentence.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_JapaneseTokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();

// libmecab with the same work ours does per word: the surface and the two reading fields.
void BM_LibmecabTokenizer(benchmark::State& state) {
  const auto sentences = japaneseBenchSentences();
  const auto tagger = japaneseBenchMecab();
  if (sentences.empty() || !tagger) {
    state.SkipWithError("no sentences or no mecab");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& sentence : sentences) {
      std::vector<std::string> words;
      for (const MeCab::Node* node = tagger->parseToNode(sentence.c_str()); node != nullptr;
           node = node->next) {
        words.emplace_back(node->surface, node->length);
        words.emplace_back(node->feature);
      }
      benchmark::DoNotOptimize(words);
      bytes += static_cast<std::int64_t>(sentence.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LibmecabTokenizer)->Unit(benchmark::kMillisecond)->UseRealTime();

// One long run of katakana, where every position of the run starts candidates: the run is
// measured once, not from each of its positions.
void BM_JapaneseKatakanaRun(benchmark::State& state) {
  const corvane::JapaneseTokenizer tokenizer(
      std::make_shared<const corvane::JapaneseMecabDictionary>(CORVANE_JA_TEST_DICTIONARY));
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "ヌ";
  for (auto _ : state) {
    auto words = tokenizer.tokenize(text);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_JapaneseKatakanaRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Only the opening is timed: letting go of the mappings costs this virtual machine a flush of
// every processor's address cache, which the engine pays once, at exit.
void BM_JapaneseDictionaryOpen(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto dictionary =
        std::make_unique<corvane::JapaneseMecabDictionary>(CORVANE_JA_TEST_DICTIONARY);
    benchmark::DoNotOptimize(dictionary->leftSize());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_JapaneseDictionaryOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadSysDicOnce(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(CORVANE_JA_TEST_DICTIONARY) / "sys.dic";
  for (auto _ : state) {
    auto bytes = platform::files::readWholeFile(file);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadSysDicOnce)->Unit(benchmark::kMillisecond);

// A sentence-long run of one category, with a word list whose entries span up to four words.
void BM_JapaneseWordGrouping(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> pieces{"きょう", "は", "いい", "てんき", "です", "ね"};
  std::vector<corvane::JapaneseCutlet::Word> words;
  for (std::size_t i = 0; i < count; ++i) {
    words.push_back({pieces[i % pieces.size()], pieces[i % pieces.size()], 6});
  }
  const corvane::JapaneseDictionaryWords list(
      std::vector<std::string>{"きょうは", "いいてんき", "てんきですね", "はいいてんきです"});
  for (auto _ : state) {
    auto tokens = corvane::JapaneseCutlet::phonemeTokens(words, list);
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_JapaneseWordGrouping)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
