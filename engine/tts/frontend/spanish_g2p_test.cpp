#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/frontend/spanish_g2p.h"

namespace corvane {
namespace spanish_g2p_test {

using SpanishG2P::Stress;

struct Case {
  std::string input;
  std::string expected;
};

TEST(SpanishWordTest, SpellingRulesSyllablesAndStress) {
  const std::vector<Case> cases{
      {"casa", "kˈasa"},
      {"perro", "pˈero"},
      {"pero", "pˈeɾo"},
      {"honra", "ˈonra"},
      {"canción", "kanθjˈon"},
      {"tengo", "tˈɛnɡo"},
      {"bien", "bjˈen"},
      {"ciudad", "θjudˈad"},
      {"muy", "mˈuj"},
      {"hoy", "ˈoɪ"},
      {"aire", "ˈIɾe"},
      {"cliente", "kliˈɛnte"},
      {"rápidamente", "rˈapidamˈente"},
      {"guerra", "ɡˈera"},
      {"chico", "ʧˈiko"},
      {"llave", "ʎˈabe"},
      {"queso", "kˈeso"},
      {"taxi", "tˈaksi"},
      {"año", "ˈaɲo"},
      {"françés", "fɾanθˈes"},
      {"", ""},
      {"ß", ""},
      {"brr", "br"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanishG2P::phonemizeWord(c.input, Stress::primary), c.expected) << c.input;
  }
  EXPECT_EQ(SpanishG2P::phonemizeWord("rápidamente", Stress::secondary), "rˌapidamente");
  EXPECT_EQ(SpanishG2P::phonemizeWord("para", Stress::none), "paɾa");
}

TEST(SpanishWordTest, AcronymsAreSpelledLetterByLetter) {
  EXPECT_TRUE(SpanishG2P::isAcronym("PP"));
  EXPECT_TRUE(SpanishG2P::isAcronym("B"));
  for (const std::string token : {"ONU", "Y", "A", "BCDFGH", "Pp", "pp"}) {
    EXPECT_FALSE(SpanishG2P::isAcronym(token)) << token;
  }
  EXPECT_EQ(SpanishG2P::spellAcronym("PP"), "pˌepˈe");
}

TEST(SpanishG2PTest, TextsBecomePhonemeStrings) {
  const auto& empty = KokoroAneLexicon::empty();
  const std::vector<Case> cases{
      {"", ""},
      {"el perro", "el pˈero"},
      {"para, dijo", "pˈaɾa, dˈixo"},
      {"para ti", "pˌaɾa tˈi"},
      {"la boca", "la βˈoka"},
      {"un beso", "ˈum bˈeso"},
      {"el dedo", "el ðˈeðo"},
      {"ciudad antigua", "θjuðˈað antˈiɣwa"},
      // At the end of a text the final d stays; inside the word d after a vowel is spirant.
      {"ciudad", "θjuðˈad"},
      {"tengo", "tˈɛŋɡo"},
      {"y", "i"},
      {"¿Qué?", "¿kˈe?"},
      {"«Hola»", "“ˈola”"},
      {"de", "dˈe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanishG2P::phonemize(c.input, empty), c.expected) << c.input;
  }
}

// The tokenizer drops digits: a number the normalizer left is read out first, not lost.
TEST(SpanishG2PTest, DigitsLeftInTheTextAreSpokenNotDropped) {
  const auto& empty = KokoroAneLexicon::empty();
  EXPECT_EQ(SpanishG2P::phonemize("tengo 3 gatos", empty), "tˈɛŋɡo tɾˈes ɣˈatos");
  EXPECT_EQ(SpanishG2P::phonemize("12", empty), SpanishG2P::phonemize("doce", empty));
  // A run longer than any number is read digit by digit.
  EXPECT_EQ(SpanishG2P::phonemize(std::string(19, '1'), empty),
            SpanishG2P::phonemize("uno uno uno uno uno uno uno uno uno uno uno uno uno uno uno uno "
                                  "uno uno uno",
                                  empty));
}

TEST(SpanishG2PTest, ALexiconEntryKeepsAllButItsFirstPhone) {
  KokoroAneLexicon lexicon;
  lexicon.lower["boda"] = "bˈoda";
  EXPECT_EQ(SpanishG2P::phonemize("la boda", lexicon), "la βˈoda");
  EXPECT_EQ(SpanishG2P::phonemize("boda", lexicon), "bˈoda");
}

TEST(SpanishG2PTest, TokensAndAllophones) {
  EXPECT_EQ(SpanishG2P::tokenize("¡Hola, mundo_2!"),
            (std::vector<SpanishG2P::Token>{
                {"¡", false}, {"Hola", true}, {",", false}, {"mundo", true}, {"!", false}}));
  EXPECT_EQ(SpanishG2P::applyAllophones("ˈapto", U'a', false), "ˈapːto");
  EXPECT_EQ(SpanishG2P::applyAllophones("kab", U'a', false), "kaβ");
  EXPECT_EQ(SpanishG2P::applyAllophones("kanfa", std::nullopt, false), "kamfa");
  EXPECT_EQ(SpanishG2P::joinPieces({{false, "¿"}, {true, "kˈe"}, {false, "?"}, {true, "si"}}),
            "¿kˈe? si");
}

}  // namespace spanish_g2p_test
}  // namespace corvane
