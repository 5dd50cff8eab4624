#include "textnorm/src/fst/engine/load_grammar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "textnorm/src/fst/engine/apply_grammar.h"
#include "tools/textnorm/grammars/grammar_member.h"

namespace textnorm {
namespace load_grammar_test {

// Reads "ab" as "xy".
::fst::StdVectorFst smallGrammar() {
  ::fst::StdVectorFst grammar;
  for (int s = 0; s < 3; ++s) grammar.AddState();
  grammar.SetStart(0);
  grammar.AddArc(0, ::fst::StdArc('a', 'x', 0.5f, 1));
  grammar.AddArc(1, ::fst::StdArc('b', 'y', 0.0f, 2));
  grammar.SetFinal(2, 0.0f);
  return grammar;
}

std::string binaryOf(const ::fst::StdVectorFst& grammar) {
  std::ostringstream out;
  grammar.Write(out, ::fst::FstWriteOptions("small.fst"));
  return out.str();
}

// Offsets in the binary form of smallGrammar(): 4 magic, 4+6 "vector", 4+8 "standard", 4
// version, 4 flags, 8 properties, 8 start, 8 states, 8 arcs; then the states.
constexpr std::size_t kStartOffset = 4 + 10 + 12 + 4 + 4 + 8;
constexpr std::size_t kStateCountOffset = kStartOffset + 8;
constexpr std::size_t kFirstStateOffset = kStateCountOffset + 16;
// State 0: final weight, arc count, then its arc (input, output, weight, next state).
constexpr std::size_t kFirstArcOffset = kFirstStateOffset + 4 + 8;

template <typename Value>
std::string with(std::string bytes, std::size_t offset, Value value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));
  return bytes;
}

TEST(LoadGrammar, ReadsWhatTheGeneratorWrites) {
  const auto grammar = load_grammar(grammars::grammarMember(smallGrammar(), "small.fst"));
  EXPECT_EQ(grammar.NumStates(), 3);
  EXPECT_EQ(apply_grammar(grammar, "ab"), "xy");
}

TEST(LoadGrammar, RefusesDamagedGzip) {
  const auto member = grammars::grammarMember(smallGrammar(), "small.fst");
  auto flipped = member;
  flipped[member.size() / 2] = static_cast<char>(flipped[member.size() / 2] ^ 0x5A);
  for (const auto& damaged : {std::string(), std::string("not gzip at all"),
                              member.substr(0, member.size() - 5), flipped, member + member}) {
    try {
      load_grammar(damaged);
      ADD_FAILURE() << "loaded " << damaged.size() << " damaged bytes";
    } catch (const GrammarLoadError& error) {
      EXPECT_STREQ(error.what(), "bundled grammar is valid gzip");
    }
  }
}

TEST(LoadGrammar, RefusesContentThatIsNotAVectorTransducerOfStandardArcs) {
  const auto binary = binaryOf(smallGrammar());
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"wrong magic number", with<std::int32_t>(binary, 0, 1234)},
      {"another type", with(binary, 4 + 4, 'V')},
      {"symbol tables", with<std::int32_t>(binary, 4 + 10 + 12 + 4, 1)},
      {"a start past the states", with<std::int64_t>(binary, kStartOffset, 3)},
      {"more states than bytes", with<std::int64_t>(binary, kStateCountOffset, 1LL << 40)},
      {"more arcs than bytes", with<std::int64_t>(binary, kFirstStateOffset + 4, 1LL << 40)},
      {"a label that is no byte", with<std::int32_t>(binary, kFirstArcOffset, 300)},
      {"an arc to no state", with<std::int32_t>(binary, kFirstArcOffset + 12, 7)},
      {"a weight that is not a number", with(binary, kFirstArcOffset + 8, std::nanf(""))},
      {"cut short", binary.substr(0, binary.size() - 3)},
      {"trailing bytes", binary + "x"},
  };
  for (const auto& [what, bytes] : cases) {
    try {
      load_grammar(grammars::gzipMember(bytes, "small.fst"));
      ADD_FAILURE() << "loaded a grammar with " << what;
    } catch (const GrammarLoadError& error) {
      EXPECT_STREQ(error.what(), "bundled grammar is valid OpenFST binary") << what;
    }
  }
}

TEST(LoadGrammar, RefusesArcsThatAreNotSortedByInputLabel) {
  ::fst::StdVectorFst grammar;
  grammar.AddState();
  grammar.AddState();
  grammar.SetStart(0);
  grammar.AddArc(0, ::fst::StdArc('b', 'b', 0.0f, 1));
  grammar.AddArc(0, ::fst::StdArc('a', 'a', 0.0f, 1));
  grammar.SetFinal(1, 0.0f);
  EXPECT_THROW(load_grammar(grammars::grammarMember(grammar, "unsorted.fst")), GrammarLoadError);
}

}  // namespace load_grammar_test
}  // namespace textnorm
