#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/french_phonology.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace french_phonology_test {

namespace FP = FrenchPhonology;
using FP::Stress;

struct Case {
  std::string word;
  std::string phonemes;
  std::string expected;
};

TEST(FrenchPhonologyTest, StressFallsOnTheLastFullVowel) {
  const std::vector<std::pair<std::string, int>> cases{
      {"bɔ̃ʒuʁ", 4}, {"pətit", 3}, {"lə", 1}, {"ʒəfə", 1}, {"pst", -1}};
  for (const auto& [phonemes, index] : cases) {
    EXPECT_EQ(FP::stressIndex(platform::text::utf32(phonemes)), index) << phonemes;
  }
  EXPECT_EQ(FP::applyStress("ɛl", Stress::primary), "ˈɛl");
  EXPECT_EQ(FP::applyStress("ɛl", Stress::none), "ɛl");
  EXPECT_EQ(FP::applyStress("pst", Stress::primary), "pst");
  // Marks already there stay: a second one is added beside them.
  EXPECT_EQ(FP::applyStress("ˈami", Stress::primary), "ˈamˈi");
  EXPECT_EQ(FP::stripStress("ˌɛsˈɛf"), "ɛsɛf");
  EXPECT_EQ(FP::firstPhoneme("ˈami"), U'a');
  EXPECT_EQ(FP::firstPhoneme("ˈ"), std::nullopt);
  EXPECT_EQ(FP::lastPhonemeIndex(""), std::nullopt);
}

TEST(FrenchPhonologyTest, CorrectionsFollowTheWrittenWord) {
  const std::vector<Case> cases{
      {"", "gaʁ", "ɡaʁ"},
      {"", "ɥit", "yit"},
      {"petit", "pti", "pəti"},
      {"demain", "dmɛ̃", "dəmɛ̃"},
      {"mettre", "mtʁ", "mtʁ"},
      {"peler", "ple", "ple"},
      {"elle", "el", "ɛl"},
      {"terre", "teʁ", "tɛʁ"},
      {"neuve", "nœv", "nøv"},
      {"œuvre", "œvʁ", "œvʁ"},
      {"comment", "kɔmɑ̃", "kɔmɑ̃"},
      {"hôpital", "ɔpital", "opital"},
      {"", "ɲɔ", "njɔ"},
      {"", "baɲ", "banj"},
      {"", "liɲ", "liɲ"},
      {"côte", "kot", "koːt"},
      {"flûte", "flyt", "flyːt"},
      {"côtelette", "kotlɛt", "kotlɛt"},
      {"obtenir", "optəniʁ", "obtəniʁ"},
      {"samedi", "samədi", "samdi"},
      {"", "tabliju", "tabliu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FP::correctPhonemes(c.phonemes, c.word), c.expected) << c.word << " " << c.phonemes;
  }
}

FP::PronunciationLookup lookupIn(const KokoroAneLexicon& lexicon) {
  return [&lexicon](const std::string& word) { return FP::lookupPronunciation(word, lexicon); };
}

TEST(FrenchPhonologyTest, WordsComeFromTheTableTheLexiconOrTheirPieces) {
  KokoroAneLexicon lexicon;
  lexicon.lower = {
      {"est", "e"}, {"ami", "ˈami"}, {"amie", "ami"}, {"porte", "pɔʁt"}, {"clé", "kle"}};
  const auto lookup = lookupIn(lexicon);
  EXPECT_EQ(FP::pronounceWord("est", Stress::none, lookup),
            std::make_pair(std::string("ɛ"), false));
  EXPECT_EQ(FP::pronounceWord("pays", Stress::primary, lookup).first, "pɛˈi");
  // A lexicon entry keeps its own primary mark; any other mode replaces it.
  EXPECT_EQ(FP::pronounceWord("ami", Stress::primary, lookup).first, "ˈami");
  EXPECT_EQ(FP::pronounceWord("ami", Stress::secondary, lookup).first, "amˌi");
  EXPECT_EQ(FP::pronounceWord("ami", Stress::none, lookup).first, "ami");
  EXPECT_EQ(FP::pronounceWord("amie", Stress::primary, lookup).first, "amˈi");
  EXPECT_EQ(FP::pronounceWord("porte-clé", Stress::primary, lookup).first, "pɔʁtklˈe");
  EXPECT_EQ(FP::pronounceWord("xyz", Stress::primary, lookup).first, "");
  const auto raw = [](const std::string&) {
    return std::optional<FP::Pronunciation>(
        FP::Pronunciation{FP::Pronunciation::Source::raw, "ʼaʁ", false});
  };
  EXPECT_EQ(FP::pronounceWord("hart", Stress::primary, raw),
            std::make_pair(std::string("ˈaʁ"), true));
}

TEST(FrenchPhonologyTest, AcronymsAndLetterNames) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"SNCF", true}, {"TGV", true}, {"ONU", false}, {"PARIS", false}, {"ABCDEFG", false},
      {"B", true},    {"A", false},  {"Y", false},   {"É", false},     {"Sncf", false}};
  for (const auto& [token, expected] : cases) EXPECT_EQ(FP::isAcronym(token), expected) << token;
  EXPECT_EQ(FP::spellLetters("sncf"), "ˌɛsˌɛnsˌeˈɛf");
  EXPECT_EQ(FP::spellLetters("tgv"), "tˌeʒˌevˈe");
  EXPECT_EQ(FP::spellLetters("éè"), "");
}

TEST(FrenchPhonologyTest, LiaisonFormsFollowTheLastLetter) {
  const std::vector<Case> cases{
      {"les", "le", "lez"},
      {"vous", "vu", "vuz"},
      {"gris", "ɡʁi", "ɡʁi"},
      {"trois", "tʁwa", "tʁwaz"},
      {"six", "sis", "siz"},
      {"dix", "dis", "diz"},
      {"ours", "uʁs", "uʁs"},
      {"chasses", "ʃas", "ʃasz"},
      {"un", "œ̃", "œ̃n"},
      {"bon", "bɔ̃", "bɔ̃n"},
      {"rien", "ʁjɛ̃", "ʁjɛ̃n"},
      {"non", "nɔ̃", "nɔ̃"},
      {"parlent", "paʁl", "paʁlt"},
      {"petit", "pəti", "pətit"},
      {"grand", "ɡʁɑ̃", "ɡʁɑ̃t"},
      {"avait", "avɛ", "avɛt"},
      {"chat", "ʃa", "ʃa"},
      {"sept", "sɛt", "sɛt"},
      {"neuf", "nœf", "nœv"},
      {"soif", "swaf", "swaf"},
      {"trop", "tʁo", "tʁop"},
      {"beaucoup", "boku", "bokup"},
      {"coup", "ku", "ku"},
      {"premier", "pʁəmje", "pʁəmje"},
      {"", "le", "le"},
      {"les", "ˈ", "ˈ"},
      {"l'un", "œ̃", "œ̃n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FP::liaisonForm(c.word, c.phonemes), c.expected) << c.word;
}

KokoroAneLexicon pipelineLexicon() {
  KokoroAneLexicon lexicon;
  lexicon.lower = {{"bonjour", "bɔ̃ʒuʁ"}, {"monde", "mɔ̃d"}, {"le", "lə"},
                   {"les", "le"},        {"amis", "ami"},  {"haricots", "aʁiko"},
                   {"homme", "ɔm"},      {"à", "a"},       {"aujourd'hui", "oʒuʁdɥi"},
                   {"il", "il"},         {"a", "a"},       {"froid", "fʁwa"},
                   {"en", "ɑ̃"},          {"avec", "avɛk"}, {"toi", "twa"},
                   {"prends", "pʁɑ̃"},    {"moi", "mwa"},   {"donne", "dɔn"},
                   {"peut", "pø"},       {"être", "ɛtʁ"},  {"dit", "di"},
                   {"ami", "ami"},       {"vingt", "vɛ̃"},  {"trois", "tʁwa"}};
  lexicon.hAspireWords = {"haricots"};
  return lexicon;
}

TEST(FrenchPipelineTest, TextsBecomePhonemeStrings) {
  const KokoroAneLexicon lexicon = pipelineLexicon();
  const auto lookup = lookupIn(lexicon);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"Bonjour, le monde !", "bɔ̃ʒˈuʁ, lə mˈɔ̃d !"},
      {"les amis", "lez amˈi"},
      {"les haricots", "le aʁikˈo"},
      {"les, amis", "lˈe, amˈi"},
      {"l'homme", "lˈɔm"},
      {"l’homme", "lˈɔm"},
      {"jusqu' à", "ʒysk ˈa"},
      {"c'est un ami", "sɛt œ̃n amˈi"},
      {"aujourd'hui", "oʒuʁdɥˈi"},
      {"Tout le monde", "tulmˈɔ̃d"},
      {"Est-ce que", "ɛs kə"},
      {"SNCF", "ˌɛsˌɛnsˌeˈɛf"},
      {"il en a.", "il ɑ̃n ˈa."},
      {"il a froid", "il a fʁwˈa"},
      {"avec toi", "avˌɛk twˈa"},
      {"avec, toi", "avˈɛk, twˈa"},
      {"prends-le.", "pʁˈɑ̃lə."},
      {"peut-être", "pˈøtˈɛtʁ"},
      {"donne-moi", "dˈɔnmwˌa"},
      {"le xyz monde", "lə mˈɔ̃d"},
      {"«amis»", "“amˈi”"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(FP::phonemize(text, lexicon, lookup), expected) << text;
  }
}

// The tokenizer drops digits: a number the normalizer left is spoken, not lost.
TEST(FrenchPipelineTest, DigitsLeftInTheTextAreSpoken) {
  const KokoroAneLexicon lexicon = pipelineLexicon();
  EXPECT_EQ(FP::phonemize("23", lexicon, lookupIn(lexicon)),
            FP::phonemize("vingt-trois", lexicon, lookupIn(lexicon)));
  EXPECT_FALSE(FP::phonemize("23", lexicon, lookupIn(lexicon)).empty());
}

TEST(FrenchPipelineTest, TokensKeepElisionsAndCompoundsWhole) {
  const auto tokens = FP::tokenize("l'homme  peut-être, jusqu' 3_x -");
  const std::vector<FP::Token> expected{{"l'homme", true, false}, {"peut-être", true, true},
                                        {",", false, false},      {"jusqu'", true, true},
                                        {"x", true, true},        {"-", false, true}};
  EXPECT_EQ(tokens, expected);
}

}  // namespace french_phonology_test
}  // namespace corvane
