// Encoding with the byte-level BPE tokenizer against the bare split of its pre-tokenizer over the
// same text (the least an encoding must do: the split pattern's matches). The goal is an encoding
// within three splits.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/bpe_tokenizer.h"
#include "platform/text/regex.h"

namespace {

// Prose in several scripts, with numbers, punctuation and runs of spaces, about 6 KB.
std::string sampleText() {
  const std::string paragraph =
      "The quick brown fox jumps over the lazy dog, and it's 42 degrees today!  "
      "Der schnelle braune Fuchs springt über den faulen Hund. "
      "Le renard brun rapide saute par-dessus le chien paresseux... "
      "Быстрая коричневая лиса прыгает через ленивую собаку. "
      "素早い茶色の狐がのろまな犬を飛び越える。 "
      "We'll meet at 10:30 -- don't be late; she'd said it twice.\n";
  std::string text;
  while (text.size() < 6000) text += paragraph;
  return text;
}

const platform::text::BpeTokenizer& tokenizer() {
  static const auto loaded = platform::text::BpeTokenizer::fromFolder(SAYL_BPE_REFERENCE_FOLDER);
  return *loaded;
}

void BM_BareSplit(benchmark::State& state) {
  const platform::text::Regex split(
      R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)");
  const std::string text = sampleText();
  for (auto _ : state) benchmark::DoNotOptimize(split.matches(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareSplit)->UseRealTime();

void BM_Encode(benchmark::State& state) {
  const std::string text = sampleText();
  const auto& bpe = tokenizer();
  for (auto _ : state) benchmark::DoNotOptimize(bpe.encode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Encode)->UseRealTime();

}  // namespace
