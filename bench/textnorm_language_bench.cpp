// textnorm_tn_language on English text against the English rule classes' sentence driver on the
// same text (goal: a ratio of at most 10): "ratio" is the grammar's time over the driver's,
// "ns_per_byte" the grammar's time per input byte; once on everyday text with dates, money and
// times, once on text full of the written forms that need a reading of their own (telephone
// numbers, ranges, decades, measures, Roman numerals, addresses). Then each language's first
// call, which loads its grammars, against its later calls: "first_over_later". Last, every
// language on its own text of 1 and 10 KB with a date, a sum, a measure and a time in each
// sentence, against the English rule classes on English text as dense and as long (goal: a
// ratio of at most 3 for each, the bound the README gives): "us_per_byte" and
// "rules_us_per_byte" are the two times per input byte. Times are the calling thread's processor
// time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/busy_machine.h"
#include "bench/textnorm_dense_text.h"
#include "textnorm.h"

namespace {

const std::string kEnglishText =
    "On 3/4/2020 I paid $25.50 for 2.5 kilos of apples at 10:30 pm, 50% more than the 21st of "
    "last month; 1,234 people came, and 3/4 of them stayed until 11:45.";
const std::string kEnglishFormsText =
    "Call 555-123-4567 or write to john@example.com: in the 1990s COVID-19 cost $5 million, "
    "World War II lasted 1939-1945, it was -5 \u00B0C at 221 Baker Street, and 5 kg is open 24/7.";

// The thread's processor time per call.
template <typename Call>
double languageSecondsOf(int rounds, Call call) {
  return bench::threadSecondsOf(rounds, call) / rounds;
}

void runTnLanguage(const char* text, const char* language) {
  char* result = textnorm_tn_language(text, language);
  benchmark::DoNotOptimize(result);
  textnorm_free_string(result);
}

void BM_TnLanguageAgainstTnSentence(benchmark::State& state, const std::string* text) {
  runTnLanguage(text->c_str(), "en");  // the grammars' loading is not the point here
  double grammar = 0;
  double driver = 0;
  for (auto _ : state) {
    grammar += languageSecondsOf(10, [&] { runTnLanguage(text->c_str(), "en"); });
    driver += languageSecondsOf(10, [&] {
      char* result = textnorm_tn_sentence(text->c_str());
      benchmark::DoNotOptimize(result);
      textnorm_free_string(result);
    });
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["ratio"] = grammar / driver;
  state.counters["ns_per_byte"] = grammar / rounds * 1e9 / static_cast<double>(text->size());
}
BENCHMARK_CAPTURE(BM_TnLanguageAgainstTnSentence, everyday, &kEnglishText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_TnLanguageAgainstTnSentence, written_forms, &kEnglishFormsText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Each language once per process: its first call is the first that loads its grammars.
void BM_FirstCallAgainstLaterCalls(benchmark::State& state, const char* language,
                                   const char* text) {
  double first = 0;
  double later = 0;
  for (auto _ : state) {
    first = languageSecondsOf(1, [&] { runTnLanguage(text, language); });
    later = languageSecondsOf(20, [&] { runTnLanguage(text, language); });
  }
  state.counters["first_ms"] = first * 1e3;
  state.counters["later_ms"] = later * 1e3;
  state.counters["first_over_later"] = first / later;
}
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, zh, "zh", "我有5个苹果。")->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, ja, "ja", "りんごが5個あります。")->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, fr, "fr", "J'ai 5 pommes le 4 mars à 14h30.")
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, es, "es", "Tengo 5 manzanas el 4 de marzo.")
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, de, "de", "Ich habe 5 Äpfel.")->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstCallAgainstLaterCalls, hi, "hi", "मेरे पास 5 सेब हैं।")->Iterations(1);

// After the first calls above, which must be the first that load each language's grammars.
void BM_DenseTextAgainstEnglishRuleClasses(benchmark::State& state, const char* language) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto text = textnorm_bench::denseText(language, bytes);
  const auto english = textnorm_bench::denseText("en", bytes);
  runTnLanguage(text.c_str(), language);  // the grammars' loading is not the point here
  const int rounds = bytes > 4096 ? 1 : 5;
  double grammar = 0;
  double rules = 0;
  for (auto _ : state) {
    grammar += languageSecondsOf(rounds, [&] { runTnLanguage(text.c_str(), language); });
    rules += languageSecondsOf(rounds, [&] {
      char* result = textnorm_tn_sentence(english.c_str());
      benchmark::DoNotOptimize(result);
      textnorm_free_string(result);
    });
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = grammar / rules;
  state.counters["us_per_byte"] = grammar / iterations * 1e6 / static_cast<double>(text.size());
  state.counters["rules_us_per_byte"] =
      rules / iterations * 1e6 / static_cast<double>(english.size());
}
const bool kDenseTextBenchmarks = [] {
  for (const char* language : {"en", "zh", "ja", "fr", "es", "de", "hi"}) {
    benchmark::RegisterBenchmark(
        (std::string("BM_DenseTextAgainstEnglishRuleClasses/") + language).c_str(),
        BM_DenseTextAgainstEnglishRuleClasses, language)
        ->Arg(1024)
        ->Arg(10240)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
