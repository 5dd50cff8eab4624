// The compiled grammars against a size budget for each: the library carries its grammars inside
// itself, and kReferenceSizes gives, per language and stage, the compressed bytes a grammar of
// its coverage may take. "over_reference" is the embedded gzip member's bytes over that budget
// (aim: at most 1). Also the time the generator takes to compile every language's rules,
// "generator_s"; the build's log gives the library's own compile time to set it against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <iterator>
#include <string>

#include "textnorm/src/fst/languages/embedded_grammars.h"
#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/languages.h"

namespace {

struct ReferenceSize {
  textnorm::GrammarId grammar;
  double compressedBytes;
};

constexpr ReferenceSize kReferenceSizes[] = {
    {textnorm::GrammarId::enClassify, 1029076},  {textnorm::GrammarId::enVerbalize, 139608},
    {textnorm::GrammarId::enPostprocess, 25632}, {textnorm::GrammarId::zhClassify, 98367},
    {textnorm::GrammarId::zhVerbalize, 60346},   {textnorm::GrammarId::jaClassify, 54232},
    {textnorm::GrammarId::jaVerbalize, 25951},   {textnorm::GrammarId::frClassify, 151671},
    {textnorm::GrammarId::frVerbalize, 37973},   {textnorm::GrammarId::esClassify, 1178986},
    {textnorm::GrammarId::esVerbalize, 1605981}, {textnorm::GrammarId::deClassify, 742740},
    {textnorm::GrammarId::deVerbalize, 154569},  {textnorm::GrammarId::hiClassify, 1769803},
    {textnorm::GrammarId::hiVerbalize, 101447},  {textnorm::GrammarId::hiPostprocess, 2760},
};

void BM_CompressedGrammarBytes(benchmark::State& state, std::size_t index) {
  const auto& reference = kReferenceSizes[index];
  double bytes = 0;
  for (auto _ : state) {
    bytes = static_cast<double>(textnorm::embeddedGrammar(reference.grammar).size());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = bytes;
  state.counters["over_reference"] = bytes / reference.compressedBytes;
}

void BM_GeneratorCompilesEveryLanguage(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t grammars = 0;
    for (const auto& language : textnorm::grammars::allLanguageRules()) {
      grammars += textnorm::grammars::compileLanguage(language).size();
    }
    benchmark::DoNotOptimize(grammars);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["generator_s"] = seconds;
}
BENCHMARK(BM_GeneratorCompilesEveryLanguage)->Unit(benchmark::kSecond)->Iterations(1);

const bool kGrammarSizeBenchmarks = [] {
  const char* const names[] = {"en_classify",  "en_verbalize", "en_postprocess", "zh_classify",
                               "zh_verbalize", "ja_classify",  "ja_verbalize",   "fr_classify",
                               "fr_verbalize", "es_classify",  "es_verbalize",   "de_classify",
                               "de_verbalize", "hi_classify",  "hi_verbalize",   "hi_postprocess"};
  for (std::size_t i = 0; i < std::size(kReferenceSizes); ++i) {
    benchmark::RegisterBenchmark((std::string("BM_CompressedGrammarBytes/") + names[i]).c_str(),
                                 BM_CompressedGrammarBytes, i)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
