#include "textnorm/src/fst/engine/text_composition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textnorm/src/fst/driver/parse_tagged.h"
#include "textnorm/src/fst/driver/serialize_orderings.h"
#include "textnorm/src/fst/engine/apply_grammar.h"
#include "textnorm/src/fst/engine/load_grammar.h"
#include "textnorm/src/fst/languages/grammar_slots.h"
#include "textnorm/src/fst/testing/random_grammars.h"
#include "textnorm/src/fst/testing/reference_composition.h"
#include "tools/textnorm/grammars/grammar_member.h"

namespace textnorm {
namespace text_composition_test {

// The composition is OpenFst's connected one, state for state and arc for arc in the same order:
// which of two paths of equal weight wins depends on that order.
void expectOpenFstsComposition(const Transducer& grammar, const std::string& text) {
  const auto expected = testing::referenceTextComposition(grammar, text);
  const auto composed = composeWithText(grammar, text);
  if (expected.Start() == ::fst::kNoStateId) {
    EXPECT_FALSE(composed) << text;
    return;
  }
  ASSERT_TRUE(composed) << text;
  const auto actual = toVectorFst(*composed);
  ASSERT_EQ(actual.NumStates(), expected.NumStates()) << text;
  EXPECT_EQ(actual.Start(), expected.Start()) << text;
  for (::fst::StdArc::StateId s = 0; s < expected.NumStates(); ++s) {
    EXPECT_EQ(actual.Final(s), expected.Final(s)) << text << ", state " << s;
    ASSERT_EQ(actual.NumArcs(s), expected.NumArcs(s)) << text << ", state " << s;
    ::fst::ArcIterator<::fst::StdVectorFst> arcs(actual, s);
    for (::fst::ArcIterator<::fst::StdVectorFst> want(expected, s); !want.Done();
         want.Next(), arcs.Next()) {
      const auto& arc = arcs.Value();
      const auto& wanted = want.Value();
      EXPECT_TRUE(arc.ilabel == wanted.ilabel && arc.olabel == wanted.olabel &&
                  arc.weight == wanted.weight && arc.nextstate == wanted.nextstate)
          << text << ", state " << s << ", arc " << arcs.Position();
    }
  }
}

// Epsilons on either side and on both, negative weights, cycles that read nothing, arcs in any
// order, and texts with a NUL byte, the acceptor's epsilon.
TEST(TextComposition, IsOpenFstsConnectedCompositionOnRandomGrammars) {
  const struct {
    const char* shape;
    testing::RandomGrammars::Shape value;
  } shapes[] = {{"acyclic", {false, true}}, {"cyclic", {true, true}}, {"unsorted", {true, false}}};
  for (const auto& [shape, value] : shapes) {
    SCOPED_TRACE(shape);
    testing::RandomGrammars grammars(20261219, value);
    for (int g = 0; g < 200; ++g) {
      const auto grammar = grammars.next();
      for (int t = 0; t < 4; ++t) {
        auto text = grammars.text(grammar);
        expectOpenFstsComposition(grammar, text);
        text.insert(text.size() / 2, 1, '\0');
        expectOpenFstsComposition(grammar, text);
      }
    }
  }
}

// Each random text is composed once as drawn and once with a NUL byte put in: one that drew a NUL
// of its own would test the epsilon twice and the plain text never.
TEST(TextComposition, RandomTextsHoldNoNulByteOfTheirOwn) {
  testing::RandomGrammars grammars(20261219, {true, true});
  for (int g = 0; g < 200; ++g) {
    const auto grammar = grammars.next();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(grammars.text(grammar).find('\0'), std::string::npos);
  }
}

TEST(TextComposition, IsOpenFstsConnectedCompositionOnALoadedGrammar) {
  testing::RandomGrammars grammars(7, {true, true});
  for (int g = 0; g < 50; ++g) {
    const auto built = grammars.next();
    const auto loaded = load_grammar(grammars::grammarMember(built, "random.fst"));
    for (int t = 0; t < 4; ++t) expectOpenFstsComposition(loaded, grammars.text(built));
  }
}

TEST(TextComposition, TextNoPathReadsHasNone) {
  testing::RandomGrammars grammars(3, {});
  const auto grammar = grammars.next();
  EXPECT_FALSE(composeWithText(grammar, "no grammar here reads this"));
  ::fst::StdVectorFst empty;
  EXPECT_FALSE(composeWithText(empty, ""));
}

// Each language's classifier on its sentences, its verbalizer on the tokens the classifier wrote
// for them, and its post-processor on what the driver hands it.
TEST(TextComposition, IsOpenFstsConnectedCompositionWithEveryLanguagesGrammars) {
  const struct {
    GrammarId classify;
    GrammarId verbalize;
    const char* text;
  } cases[] = {
      {GrammarId::enClassify, GrammarId::enVerbalize,
       "On Jan 5, 2020 we paid $25.50 for 2.5 kg at 10:30 pm (and \"more\")."},
      {GrammarId::zhClassify, GrammarId::zhVerbalize,
       "2021年3月4日14:30，我花了¥12买了2.5kg苹果。"},
      {GrammarId::jaClassify, GrammarId::jaVerbalize,
       "2021年3月4日の14:30に、¥1,200で2.5kgのりんごを買いました。"},
      {GrammarId::frClassify, GrammarId::frVerbalize,
       "Le 4 mars 2021, à 14h30, j'ai payé 12,50 € pour 2,5 kg de pommes."},
      {GrammarId::esClassify, GrammarId::esVerbalize,
       "El 4 de marzo de 2021 a las 14:30 pagué 12,50 € por 2,5 kg de manzanas."},
      {GrammarId::deClassify, GrammarId::deVerbalize,
       "Am 4. März 2021 um 14:30 Uhr zahlte ich 12,50 € für 2,5 kg Äpfel."},
      {GrammarId::hiClassify, GrammarId::hiVerbalize,
       "4/3/2021 को 14:30 बजे मैंने 2.5 kg आलू ₹120 में खरीदे।"},
  };
  for (const auto& [classify, verbalize, text] : cases) {
    const auto& classifier = grammarSlot(classify);
    expectOpenFstsComposition(classifier, text);
    const auto tagged = apply_grammar(classifier, text);
    ASSERT_TRUE(tagged) << text;
    for (const auto& token : parse_tagged(*tagged)) {
      for (const auto& serialization : serialize_orderings({token})) {
        expectOpenFstsComposition(grammarSlot(verbalize), serialization);
      }
    }
  }
  expectOpenFstsComposition(grammarSlot(GrammarId::enPostprocess), "hello ( world ) , it ' s");
  expectOpenFstsComposition(grammarSlot(GrammarId::hiPostprocess), "नमस्ते ( दुनिया )");
}

}  // namespace text_composition_test
}  // namespace textnorm
