// The sentence drivers with their usual span limit of 16 tokens against a limit of 1, on the same
// dictated and written sentences: "ratio" is the time at 16 over the time at 1 (goal: at most
// 16, the number of spans offered at each position). Also the time per token at 16.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "textnorm.h"

namespace {

const std::string kSpokenSentence =
    "on march third I paid twenty five dollars and fifty cents for two point five kilos of apples "
    "at ten thirty in the morning and my number is five five five one two three four";
const std::string kWrittenSentence =
    "On March 3rd I paid $25.50 for 2.5 kg of apples at 10:30 a.m., and my number is "
    "(555) 123-4567; the 1990s were 30 years ago.";

std::size_t tokenCount(const std::string& text) {
  std::size_t tokens = 0;
  bool inToken = false;
  for (char c : text) {
    const bool space = c == ' ';
    if (!space && !inToken) ++tokens;
    inToken = !space;
  }
  return tokens;
}

template <typename Call>
double secondsOf(int rounds, Call call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void report(benchmark::State& state, double at16, double at1, const std::string& text) {
  state.counters["ratio"] = at16 / at1;
  state.counters["us_per_token"] = at16 * 1e6 / static_cast<double>(tokenCount(text));
}

void BM_ItnSentenceSpanLimits(benchmark::State& state) {
  const auto run = [](std::uint32_t limit) {
    char* result = textnorm_itn_sentence_with(kSpokenSentence.c_str(), 0, limit, 0);
    benchmark::DoNotOptimize(result);
    textnorm_free_string(result);
  };
  double at16 = 0;
  double at1 = 0;
  for (auto _ : state) {
    at16 += secondsOf(20, [&] { run(16); });
    at1 += secondsOf(20, [&] { run(1); });
  }
  report(state, at16, at1, kSpokenSentence);
}
BENCHMARK(BM_ItnSentenceSpanLimits)->Unit(benchmark::kMillisecond)->Iterations(10);

// The written-to-spoken driver has no limit argument in the C interface: a text cut into
// one-token pieces stands for limit 1.
void BM_TnSentenceAgainstOneTokenAtATime(benchmark::State& state) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : kWrittenSentence) {
    if (c == ' ') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  double at16 = 0;
  double at1 = 0;
  for (auto _ : state) {
    at16 += secondsOf(20, [&] {
      char* result = textnorm_tn_sentence(kWrittenSentence.c_str());
      benchmark::DoNotOptimize(result);
      textnorm_free_string(result);
    });
    at1 += secondsOf(20, [&] {
      for (const std::string& piece : tokens) {
        char* result = textnorm_tn_sentence(piece.c_str());
        benchmark::DoNotOptimize(result);
        textnorm_free_string(result);
      }
    });
  }
  report(state, at16, at1, kWrittenSentence);
}
BENCHMARK(BM_TnSentenceAgainstOneTokenAtATime)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
