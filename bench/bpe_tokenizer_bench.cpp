// CTC term spelling: BpeTokenizer::encode, which finds the best pair through an index from pair to
// rank, against a scan of the merge list in rank order for the first pair present, on the same
// merges and texts in the same run. The setup checks that both give the same ids.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asr/vocabulary/bpe_tokenizer.h"

namespace {

using corvane::BpeTokenizer;

const std::string bpeMarker = "\u2581";

// Pseudo-words of common syllables, and merges learnt from them the usual way: the most frequent
// adjacent pair first.
struct BpeCorpus {
  std::vector<std::string> texts;
  std::vector<BpeTokenizer::Merge> merges;
  std::unordered_map<std::string, int> vocab;
};

std::vector<std::string> bpeSymbolsOf(const std::string& text) {
  std::vector<std::string> symbols{bpeMarker};
  for (char c : text) symbols.push_back(c == ' ' ? bpeMarker : std::string(1, c));
  return symbols;
}

std::vector<std::string> bpeMergedAll(const std::vector<std::string>& symbols,
                                      const BpeTokenizer::Merge& merge) {
  std::vector<std::string> next;
  for (std::size_t i = 0; i < symbols.size();) {
    if (i + 1 < symbols.size() && symbols[i] == merge.first && symbols[i + 1] == merge.second) {
      next.push_back(symbols[i] + symbols[i + 1]);
      i += 2;
    } else {
      next.push_back(symbols[i++]);
    }
  }
  return next;
}

BpeCorpus makeBpeCorpus() {
  const std::vector<std::string> syllables{
      "ka",  "ber", "ne",  "tes", "ten",  "sor", "flow", "py",   "torch", "on",  "in", "ex",
      "ter", "mi",  "cro", "ser", "vice", "da",  "ta",   "base", "lo",    "gin", "qu", "ark"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, syllables.size() - 1);
  std::uniform_int_distribution<int> count(1, 4);
  BpeCorpus corpus;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (int word = 0; word < (i % 3) + 1; ++word) {
      if (!text.empty()) text += ' ';
      for (int s = count(random); s > 0; --s) text += syllables[pick(random)];
    }
    corpus.texts.push_back(text);
  }
  std::vector<std::vector<std::string>> words;
  for (const std::string& text : corpus.texts) words.push_back(bpeSymbolsOf(text));
  int nextId = 0;
  for (const auto& word : words) {
    for (const auto& symbol : word) {
      if (corpus.vocab.emplace(symbol, nextId).second) ++nextId;
    }
  }
  for (int step = 0; step < 300; ++step) {
    std::map<BpeTokenizer::Merge, int> pairs;
    for (const auto& word : words) {
      for (std::size_t i = 0; i + 1 < word.size(); ++i) ++pairs[{word[i], word[i + 1]}];
    }
    if (pairs.empty()) break;
    auto best = pairs.begin();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      if (it->second > best->second) best = it;
    }
    if (best->second < 2) break;
    corpus.merges.push_back(best->first);
    if (corpus.vocab.emplace(best->first.first + best->first.second, nextId).second) ++nextId;
    for (auto& word : words) word = bpeMergedAll(word, best->first);
  }
  return corpus;
}

// Each round scans the merge list from its first entry for a pair the text holds.
std::vector<int> encodeByScanningMerges(const BpeCorpus& corpus, const std::string& text) {
  std::vector<std::string> symbols = bpeSymbolsOf(text);
  for (bool merged = true; merged && symbols.size() >= 2;) {
    merged = false;
    for (const BpeTokenizer::Merge& merge : corpus.merges) {
      bool present = false;
      for (std::size_t i = 0; i + 1 < symbols.size() && !present; ++i) {
        present = symbols[i] == merge.first && symbols[i + 1] == merge.second;
      }
      if (present) {
        symbols = bpeMergedAll(symbols, merge);
        merged = true;
        break;
      }
    }
  }
  std::vector<int> ids;
  for (const std::string& symbol : symbols) ids.push_back(corpus.vocab.at(symbol));
  return ids;
}

const BpeCorpus& bpeCorpus() {
  static const BpeCorpus corpus = makeBpeCorpus();
  return corpus;
}

void BM_BpeEncodeWithRankIndex(benchmark::State& state) {
  const BpeCorpus& corpus = bpeCorpus();
  const BpeTokenizer tokenizer(corpus.vocab, corpus.merges, {});
  for (const std::string& text : corpus.texts) {
    if (tokenizer.encode(text, true) != encodeByScanningMerges(corpus, text)) {
      state.SkipWithError("the two encoders disagree");
      return;
    }
  }
  for (auto _ : state) {
    for (const std::string& text : corpus.texts) {
      benchmark::DoNotOptimize(tokenizer.encode(text, true));
    }
  }
  state.counters["merges"] = static_cast<double>(corpus.merges.size());
}

void BM_BpeEncodeByScanningMerges(benchmark::State& state) {
  const BpeCorpus& corpus = bpeCorpus();
  for (auto _ : state) {
    for (const std::string& text : corpus.texts) {
      benchmark::DoNotOptimize(encodeByScanningMerges(corpus, text));
    }
  }
}

BENCHMARK(BM_BpeEncodeWithRankIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BpeEncodeByScanningMerges)->Unit(benchmark::kMillisecond);

}  // namespace
