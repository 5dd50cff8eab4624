// The grammar engine of the text-normalization library, as ratios within one run:
// - the engine's composition of a text with a grammar against OpenFst's lazy composition of the
//   same, expanded and connected (aim: at most a fifth of its time, "share_of_openfst" at most
//   0.2), on the embedded English classifier and on a large grammar;
// - apply_grammar against OpenFst's own ComposeFst + ShortestPath on the same grammar and text
//   (aim: at most 2x), on the same two;
// - the first load of a grammar against a bare inflate of its bytes (aim: at most 3x);
// - the heap a loaded grammar keeps against its decompressed size (aim: at most 1.5x);
// - the peak memory of textnorm_tn_language against the length of its input (aim: flat).
#include <benchmark/benchmark.h>
#include <fst/compose.h>
#include <fst/shortest-path.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "bench/busy_machine.h"
#include "textnorm.h"
#include "textnorm/src/fst/engine/apply_grammar.h"
#include "textnorm/src/fst/engine/load_grammar.h"
#include "textnorm/src/fst/engine/text_composition.h"
#include "textnorm/src/fst/languages/grammar_slots.h"
#include "textnorm/src/fst/testing/reference_composition.h"
#include "textnorm/src/fst/testing/reference_shortest_path.h"
#include "tools/textnorm/grammars/grammar_member.h"

namespace {

using textnorm::Grammar;

constexpr int kLargeGrammarStates = 150000;
constexpr int kArcsPerState = 3;

// About the size of the largest classifiers: a text of 'a' and 'b' moves a state 1 to 3 ahead,
// writing the bytes it reads in upper case; every state is final.
::fst::StdVectorFst largeGrammar() {
  std::mt19937 random(5);
  ::fst::StdVectorFst grammar;
  for (int s = 0; s < kLargeGrammarStates; ++s) grammar.AddState();
  grammar.SetStart(0);
  for (int s = 0; s < kLargeGrammarStates; ++s) {
    grammar.SetFinal(s, 0.0f);
    for (int a = 0; a < kArcsPerState && s + a + 1 < kLargeGrammarStates; ++a) {
      const int label = 'a' + a;
      const float weight = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
      grammar.AddArc(s, ::fst::StdArc(label, label - 32, weight, s + a + 1));
    }
  }
  return grammar;
}

const std::string& largeGrammarMember() {
  static const std::string member = textnorm::grammars::grammarMember(largeGrammar(), "large.fst");
  return member;
}

const Grammar& loadedLargeGrammar() {
  static const Grammar grammar = textnorm::load_grammar(largeGrammarMember());
  return grammar;
}

std::string sentence(std::size_t bytes) {
  static const std::string words =
      "On Jan 5, 2020 I paid $5.50 for 3 apples (and a pear) at 10:30 - it's fine, isn't it? ";
  std::string text;
  while (text.size() < bytes) text += words;
  text.resize(bytes);
  return text;
}

std::string abText(std::size_t bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes; ++i) text += "abcab"[i % 5];
  return text;
}

std::string referenceOutput(const ::fst::StdFst& grammar, const std::string& text) {
  return textnorm::testing::referenceShortestPath(grammar, text).value_or(std::string());
}

// The engine's composition and OpenFst's, taken in turns on the same grammar and text.
void compositionAgainstOpenFsts(benchmark::State& state, const textnorm::Transducer& grammar,
                                const std::string& text) {
  double engine = 0;
  double openFst = 0;
  for (auto _ : state) {
    engine += bench::threadSecondsOf(
        5, [&] { benchmark::DoNotOptimize(textnorm::composeWithText(grammar, text)); });
    openFst += bench::threadSecondsOf(5, [&] {
      benchmark::DoNotOptimize(textnorm::testing::referenceTextComposition(grammar, text));
    });
  }
  state.counters["share_of_openfst"] = engine / openFst;
}

void BM_CompositionAgainstOpenFsts_EnglishClassifier(benchmark::State& state) {
  compositionAgainstOpenFsts(state, textnorm::grammarSlot(textnorm::GrammarId::enClassify),
                             sentence(static_cast<std::size_t>(state.range(0))));
}
void BM_CompositionAgainstOpenFsts_LargeGrammar(benchmark::State& state) {
  compositionAgainstOpenFsts(state, loadedLargeGrammar(),
                             abText(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CompositionAgainstOpenFsts_EnglishClassifier)->Arg(100)->Arg(1000);
BENCHMARK(BM_CompositionAgainstOpenFsts_LargeGrammar)->Arg(100)->Arg(1000);

void BM_ApplyGrammar_EnglishClassifier(benchmark::State& state) {
  const auto& grammar = textnorm::grammarSlot(textnorm::GrammarId::enClassify);
  const auto text = sentence(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(textnorm::apply_grammar(grammar, text));
}
void BM_ComposeShortestPath_EnglishClassifier(benchmark::State& state) {
  const auto& grammar = textnorm::grammarSlot(textnorm::GrammarId::enClassify);
  const auto text = sentence(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(referenceOutput(grammar, text));
}
BENCHMARK(BM_ApplyGrammar_EnglishClassifier)->Arg(100)->Arg(1000);
BENCHMARK(BM_ComposeShortestPath_EnglishClassifier)->Arg(100)->Arg(1000);

void BM_ApplyGrammar_LargeGrammar(benchmark::State& state) {
  const auto text = abText(static_cast<std::size_t>(state.range(0)));
  const auto& grammar = loadedLargeGrammar();
  for (auto _ : state) benchmark::DoNotOptimize(textnorm::apply_grammar(grammar, text));
}
void BM_ComposeShortestPath_LargeGrammar(benchmark::State& state) {
  const auto text = abText(static_cast<std::size_t>(state.range(0)));
  const auto& grammar = loadedLargeGrammar();
  for (auto _ : state) benchmark::DoNotOptimize(referenceOutput(grammar, text));
}
BENCHMARK(BM_ApplyGrammar_LargeGrammar)->Arg(100)->Arg(1000);
BENCHMARK(BM_ComposeShortestPath_LargeGrammar)->Arg(100)->Arg(1000);

void BM_LoadGrammar_Large(benchmark::State& state) {
  const auto& member = largeGrammarMember();
  for (auto _ : state) benchmark::DoNotOptimize(textnorm::load_grammar(member));
}
// zlib alone, into a buffer already of the decompressed size.
void BM_BareInflate_Large(benchmark::State& state) {
  const auto& member = largeGrammarMember();
  const auto size = textnorm::inflate_gzip_member(member).size();
  std::string out(size, '\0');
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, 16 + MAX_WBITS);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = static_cast<uInt>(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    benchmark::DoNotOptimize(inflate(&stream, Z_FINISH));
    inflateEnd(&stream);
  }
}
BENCHMARK(BM_LoadGrammar_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInflate_Large)->Unit(benchmark::kMillisecond);

std::size_t heapInUse() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes the loaded grammar keeps on the heap, per byte of its decompressed form.
void BM_ResidentGrammarPerDecompressedByte(benchmark::State& state) {
  const auto& member = largeGrammarMember();
  const auto decompressed = textnorm::inflate_gzip_member(member).size();
  double ratio = 0.0;
  for (auto _ : state) {
    const auto before = heapInUse();
    const auto grammar = textnorm::load_grammar(member);
    ratio = static_cast<double>(heapInUse() - before) / static_cast<double>(decompressed);
    benchmark::DoNotOptimize(grammar.NumStates());
  }
  state.counters["resident_per_decompressed_byte"] = ratio;
  state.counters["decompressed_bytes"] = static_cast<double>(decompressed);
}
BENCHMARK(BM_ResidentGrammarPerDecompressedByte)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peak resident memory of a fresh process that normalizes a text of range(0) bytes, less
// that of one that only makes the text: flat when long text is normalized in pieces.
void BM_PeakMemoryOfTnLanguage(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  // The peak of the child, or nothing when it died before telling it. The parent closes its
  // copy of the pipe's writing end at once, so a child that dies ends the read.
  const auto peakKilobytes = [bytes](bool normalize) -> std::optional<long> {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const auto text = sentence(bytes);
      if (normalize) textnorm_free_string(textnorm_tn_language(text.c_str(), "en"));
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const long peak = usage.ru_maxrss;
      _exit(write(fds[1], &peak, sizeof(peak)) == sizeof(peak) ? 0 : 1);
    }
    close(fds[1]);
    std::optional<long> peak;
    long told = 0;
    if (child > 0 && read(fds[0], &told, sizeof(told)) == sizeof(told)) peak = told;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return peak;
  };
  long extra = 0;
  for (auto _ : state) {
    const auto normalizing = peakKilobytes(true);
    const auto making = peakKilobytes(false);
    if (!normalizing || !making) {
      state.SkipWithError("a measuring child died before reporting its peak");
      break;
    }
    extra = *normalizing - *making;
  }
  state.counters["peak_extra_kB"] = static_cast<double>(extra);
}
BENCHMARK(BM_PeakMemoryOfTnLanguage)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
