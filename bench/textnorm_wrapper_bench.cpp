// The engine's text normalizer against the bare library call it wraps, on the same dictated
// sentences: one without an ambiguous punctuation word (no tagger is made) and one with two of
// them (tagger and placeholders). Goal: the wrapper within 1.2 times the bare call.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/textnorm/text_normalizer.h"
#include "textnorm.h"

namespace {

const std::string kPlainSentence =
    "so I told her comma we should meet at the station around noon question mark and then she "
    "said the weather would be fine exclamation mark after that we walked home together";
const std::string kAmbiguousSentence =
    "the period after lunch was long comma so add a dash of salt and wait for the result "
    "question mark then we walked home together after the game was over";

void bareCall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    char* result = textnorm_itn_sentence(text.c_str());
    benchmark::DoNotOptimize(result);
    textnorm_free_string(result);
  }
}

void wrapperCall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::string result = corvane::TextNormalizer::normalize(text);
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK_CAPTURE(bareCall, plain, kPlainSentence);
BENCHMARK_CAPTURE(wrapperCall, plain, kPlainSentence);
BENCHMARK_CAPTURE(bareCall, ambiguous, kAmbiguousSentence);
BENCHMARK_CAPTURE(wrapperCall, ambiguous, kAmbiguousSentence);

}  // namespace
