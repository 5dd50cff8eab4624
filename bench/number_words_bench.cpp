// The written-to-spoken number reader against ICU's rule-based spell-out of the same values:
// "ratio" is our time over ICU's (goal: below 1), "allocations" our heap allocations per value.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "textnorm/src/tn/en/number_words.h"

namespace {

std::vector<std::int64_t> sampleValues() {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::int64_t> magnitude(0, 15);
  std::vector<std::int64_t> values(4096);
  for (std::int64_t& value : values) {
    std::int64_t limit = 1;
    for (std::int64_t i = magnitude(random); i > 0; --i) limit *= 10;
    value = std::uniform_int_distribution<std::int64_t>(0, limit)(random);
  }
  return values;
}

template <typename Work>
double secondsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NumberToWordsAgainstIcuSpellOut(benchmark::State& state) {
  const std::vector<std::int64_t> values = sampleValues();
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat icu(icu::URBNF_SPELLOUT, icu::Locale::getUS(), status);
  const auto ours = [&] {
    for (std::int64_t value : values) benchmark::DoNotOptimize(textnorm::number_to_words(value));
  };
  const auto theirs = [&] {
    for (std::int64_t value : values) {
      icu::UnicodeString text;
      icu.format(static_cast<int64_t>(value), text);
      std::string utf8;
      benchmark::DoNotOptimize(text.toUTF8String(utf8));
    }
  };
  double ourSeconds = 0;
  double icuSeconds = 0;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocationCount();
    ourSeconds += secondsOf(ours);
    allocations += allocationCount() - before;
    icuSeconds += secondsOf(theirs);
  }
  state.counters["ratio"] = ourSeconds / icuSeconds;
  state.counters["allocations"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * values.size());
}
BENCHMARK(BM_NumberToWordsAgainstIcuSpellOut)->Unit(benchmark::kMillisecond);

}  // namespace
