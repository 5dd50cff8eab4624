#include "tools/textnorm/grammars/language.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "textnorm/src/fst/engine/apply_grammar.h"
#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/languages.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace language_test {

// Reads "5" as a cardinal token, and its verbalizer, which speaks it.
TokenClass digitFiveClass() {
  return {"cardinal",
          writeToken(writeGroup("cardinal", writeTextEntry("integer", cross("5", "five"))))};
}
Rule digitFiveVerbalizer() {
  return readToken(readGroup("cardinal", readTextEntry("integer", accept("five"))));
}

LanguageRules englishFrameWith(std::vector<TokenClass> classes, Rule verbalizer) {
  LanguageRules rules;
  rules.code = "en";
  rules.classes = std::move(classes);
  rules.classes.push_back(nameClass(Tokenization::words));
  rules.verbalizer = alternatives({nameVerbalizer(), std::move(verbalizer)});
  return rules;
}

std::string applied(const CompiledGrammar& grammar, std::string_view text) {
  return ::textnorm::apply_grammar(grammar.grammar, text).value_or("(none)");
}

// The grammars of every language of the frame, in its order. A language takes many seconds to
// compile, so the tests that need whole languages share one compilation of each.
const std::vector<std::vector<CompiledGrammar>>& compiledLanguages() {
  static const std::vector<std::vector<CompiledGrammar>> compiled = [] {
    std::vector<std::vector<CompiledGrammar>> languages;
    for (const LanguageRules& rules : allLanguageRules()) {
      languages.push_back(compileLanguage(rules));
    }
    return languages;
  }();
  return compiled;
}

TEST(CompileLanguage, AClassifierWritesEachTokenAsTheDriverSerializesIt) {
  const auto compiled =
      compileLanguage(englishFrameWith({digitFiveClass()}, digitFiveVerbalizer()));
  ASSERT_EQ(compiled.size(), 2u);
  EXPECT_EQ(compiled[0].fileName, "en_classify.fst");
  EXPECT_EQ(applied(compiled[0], " I  have 5\tapples."),
            " tokens { name: \"I\"  }  tokens { name: \"have\"  } "
            " tokens {  cardinal { integer: \"five\"  }  } "
            " tokens { name: \"apples\"  }  tokens { name: \".\"  } ");
  EXPECT_EQ(applied(compiled[1], " tokens {  cardinal { integer: \"five\"  }  } "), "five");
  EXPECT_EQ(applied(compiled[1], " tokens { name: \"apples\"  } "), "apples");
}

TEST(CompileLanguage, EveryLanguageOfTheFrameCompiles) {
  const char* const expected[] = {"en", "zh", "ja", "fr", "es", "de", "hi"};
  const auto languages = allLanguageRules();
  ASSERT_EQ(languages.size(), std::size(expected));
  for (std::size_t i = 0; i < languages.size(); ++i) EXPECT_EQ(languages[i].code, expected[i]);
  std::size_t grammars = 0;
  for (const auto& compiled : compiledLanguages()) grammars += compiled.size();
  EXPECT_EQ(grammars, 16u);
}

TEST(CompileLanguage, CharacterLanguagesMakeATokenOfEveryCharacterWhitespaceIncluded) {
  const auto& chinese = compiledLanguages().at(1);
  EXPECT_EQ(applied(chinese[0], "我 a"),
            " tokens { name: \"我\"  }  tokens { name: \" \"  }  tokens { name: \"a\"  } ");
}

TEST(CompileLanguage, ThePostProcessorsCloseTheSpacesInsidePunctuation) {
  const struct {
    std::size_t language;
    const char* text;
    const char* expected;
  } cases[] = {
      {0, "hello ( world )", "hello (world)"},
      {0, "one , two", "one, two"},
      {0, "it ' s", "it's"},
      {0, "plain text", "plain text"},
      {6, "नमस्ते ( दुनिया )", "नमस्ते (दुनिया)"},
      {6, "one , two", "one , two"},
  };
  const auto& english = compiledLanguages().at(0);
  const auto& hindi = compiledLanguages().at(6);
  for (const auto& [language, text, expected] : cases) {
    const auto& postprocessor = (language == 0 ? english : hindi).back();
    EXPECT_EQ(applied(postprocessor, text), expected) << text;
  }
}

Rule unsortedRule() {
  Rule rule;
  rule.AddState();
  rule.AddState();
  rule.SetStart(0);
  rule.SetFinal(1, ::fst::TropicalWeight::One());
  rule.AddArc(0, ::fst::StdArc('b', 'b', ::fst::TropicalWeight::One(), 1));
  rule.AddArc(0, ::fst::StdArc('a', 'a', ::fst::TropicalWeight::One(), 1));
  return rule;
}

TEST(CheckGrammarForm, RefusesWhatTheEngineCannotRelyOn) {
  const struct {
    const char* what;
    Rule rule;
    const char* message;
  } cases[] = {
      {"a byte no grammar label may be", cross("a", "\xF5"),
       "test has the label 245 outside 1 to 244"},
      {"unsorted arcs", unsortedRule(), "test has arcs not sorted by input label"},
      {"a cycle that writes without reading", star(insert("a")),
       "test has a cycle that reads nothing"},
      {"nothing at all", Rule(), "test reads nothing"},
  };
  for (const auto& [what, rule, message] : cases) {
    try {
      checkGrammarForm(rule, "test");
      ADD_FAILURE() << "accepted " << what;
    } catch (const GrammarRefused& refused) {
      EXPECT_STREQ(refused.what(), message) << what;
    }
  }
  EXPECT_NO_THROW(checkGrammarForm(compact(cross("a", "b")), "test"));
}

TEST(CompileLanguage, RefusesAClassifierThatDoesNotReadSomeText) {
  LanguageRules rules;
  rules.code = "en";
  rules.classes.push_back(
      {"letters", writeToken(writeTextEntry("name", plus(byteRange('a', 'z'))))});
  rules.verbalizer = nameVerbalizer();
  try {
    compileLanguage(rules);
    FAIL() << "compiled a classifier that reads only small letters";
  } catch (const GrammarRefused& refused) {
    EXPECT_STREQ(refused.what(), "en_classify.fst does not read the text \"\x01\"");
  }
}

TEST(CompileLanguage, RefusesAClassWhoseTokensTheVerbalizerDoesNotRead) {
  // The verbalizer reads the cardinal five, not the cardinal six the class also writes.
  auto classes = std::vector<TokenClass>{
      {"cardinal", writeToken(writeGroup(
                       "cardinal", writeTextEntry("integer", alternatives({cross("5", "five"),
                                                                           cross("6", "six")}))))}};
  try {
    compileLanguage(englishFrameWith(std::move(classes), digitFiveVerbalizer()));
    FAIL() << "compiled a verbalizer that cannot speak six";
  } catch (const GrammarRefused& refused) {
    EXPECT_STREQ(refused.what(),
                 "en_verbalize.fst (tokens of the class cardinal) does not read what it is given: "
                 "\" tokens {  cardinal { integer: \"six\"  }  } \"");
  }
}

TEST(CompileLanguage, RefusesAPostProcessorThatDoesNotReadSomeText) {
  auto rules = englishFrameWith({}, nameVerbalizer());
  rules.postprocessor = star(byteRange('a', 'z'));
  EXPECT_THROW(compileLanguage(rules), GrammarRefused);
}

}  // namespace language_test
}  // namespace textnorm::grammars
