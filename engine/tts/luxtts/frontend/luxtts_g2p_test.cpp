#include "engine/tts/luxtts/frontend/luxtts_g2p.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/tts/luxtts/frontend/luxtts_g2p_tables.h"

namespace corvane {
namespace luxtts_g2p_test {

using ::testing::ElementsAre;

// A small lexicon whose context forms are easy to tell apart: "wait" before a break is
// "wˈeɪtʔ", "hello" at a run's start "hɛlˈoʊ", and so on.
LuxTtsG2p fixtureG2p() {
  LuxTtsG2pTables tables;
  LuxTtsG2pResources::parseLexicon(
      "hello\thəlˈoʊ\t\t\t\t\thɛlˈoʊ\n"
      "world\twˈɜːld\t\t\t\twˈɜːldʔ\n"
      "wait\twˈeɪt\t\t\t\twˈeɪtʔ\n"
      "stop\tstˈɑːp\ngo\tɡˈoʊ\nnow\tnˈaʊ\ne\tˈiː\ng\tdʒˈiː\na\tə\n"
      "well\twˈɛl\nknown\tnˈoʊn\ndog\tdˈɔːɡ\ncat\tkˈæt\nbox\tbˈɑːks\njohn\tdʒˈɑːn\n"
      "phone\tfˈoʊn\nnasa\tnˈæsə\ncourse\tkˈɔːɹs\nend\tˈɛnd\nread\tɹˈiːd\n"
      "record\tɹˈɛkɚd\nmy\tmˈaɪ\t\t\t\t\t\tmˈaɪɹ\nof\tʌv\nthank\tθˈæŋk\nyou\tjuː\n"
      "good\tɡˈʊd\nmorning\tmˈɔːɹnɪŋ\nto\ttˈuː\t\ttə\ttu\nfor\tfɚ\t\tfɚ\tfɚɹ\n"
      "at\tæt\t\tət\tæɾ\nhave\thˈæv\nnot\tnˈɑːt\nthe\tðə\nand\tænd\nbut\tbʌt\n"
      "sun-lit\tsˈʌnlɪt\n",
      tables);
  LuxTtsG2pResources::parseAux(
      R"({"phrases": {"of course": {"mid": "əvkˈɔːɹs"},
                      "thank you": {"final": "θˈæŋkjuː"},
                      "good morning": {"start": "ɡʊdmˈɔːɹnɪŋ", "flags": ["$atend"]},
                      "hello world now": {"mid": "LONG"}, "hello world": {"mid": "SHORT"}},
          "homographs": {"read": {"past": "ɹˈɛd", "verb": "ɹˈiːd"},
                         "record": {"noun": "ɹˈɛkɚd", "verb": "ɹəkˈɔːɹd"}},
          "flag_sets": {"verbf": ["to"], "pastf": ["have"], "nounf": ["the"],
                        "verbextend": ["not"], "pause": ["and"], "brk": ["but"],
                        "allcaps": ["nasa"]},
          "letters": {"a": "ˈeɪ", "b": "bˈiː", "i": "ˈaɪ", "s": "ˈɛs", "u": "jˈuː",
                      "x": "ˈɛks", "y": "wˈaɪ", "n": "ˈɛn"}})",
      tables);
  return LuxTtsG2p(std::move(tables));
}

TEST(LuxTtsG2pTest, ScansWordsNumbersAndSingleSymbols) {
  const auto tokens = LuxTtsG2p::scanTokens("don't café 42x\u00A0!");
  std::vector<std::string> texts;
  for (const auto& token : tokens) texts.push_back(token.text);
  EXPECT_THAT(texts, ElementsAre("don't", "caf", "é", "42", "x", "!"));
  EXPECT_EQ(tokens[1].start, 6U);
  EXPECT_EQ(tokens[2].start, 9U);
  EXPECT_EQ(tokens[2].end, 10U);
}

TEST(LuxTtsG2pTest, PhonemizesRunsAndPunctuation) {
  const LuxTtsG2p g2p = fixtureG2p();
  struct Case {
    const char* text;
    const char* phonemes;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"Hello, world.", "həlˈoʊ, wˈɜːld."},
      {"Stop. Go", "stˈɑːp.ɡˈoʊ"},
      {"e.g.", "ˈiː dˈɑːt dʒˈiː."},
      {"wait?now", "wˈeɪtnˈaʊ"},
      {"?!", "?!"},
      {"A — B", "ə; bˈiː"},
      {"well-known", "wˈɛlnˈoʊn"},
      {"well - known", "wˈɛl nˈoʊn"},
      {"sun-lit", "sˈʌnlɪt"},
      {"wait now", "wˈeɪt nˈaʊ"},
      // The closing bracket sets a quote boundary before "now"; the opening one, with the run
      // empty, sets none.
      {"(wait) now", "wˈeɪtʔ nˈaʊ"},
      {"stop & go; now: wait", "stˈɑːp ɡˈoʊ; nˈaʊ: wˈeɪt"},
      {"wait… now", "wˈeɪtnˈaʊ"},
  };
  for (const Case& c : cases) EXPECT_EQ(g2p.phonemize(c.text), c.phonemes) << c.text;
}

TEST(LuxTtsG2pTest, PronouncesRunsInContext) {
  const LuxTtsG2p g2p = fixtureG2p();
  struct Case {
    const char* text;
    const char* phonemes;
  };
  const Case cases[] = {
      // Phrases: listed forms (a phrase ending the run without a final form is read word by
      // word), the end-only and start-only entries, the longer key first, no phrase across a
      // quote.
      {"of course now", "əvkˈɔːɹs nˈaʊ"},
      {"of course", "ʌv kˈɔːɹs"},
      {"Thank you", "θˈæŋkjuː"},
      {"thank you now", "θˈæŋk juː nˈaʊ"},
      {"good morning", "ɡʊdmˈɔːɹnɪŋ"},
      {"good morning now", "ɡˈʊd mˈɔːɹnɪŋ nˈaʊ"},
      {"now good morning", "nˈaʊ ɡˈʊd mˈɔːɹnɪŋ"},
      {"hello world now wait", "LONG wˈeɪt"},
      {"hello world wait", "SHORT wˈeɪt"},
      {"of \"course\"", "ʌv kˈɔːɹs"},
      // Homograph windows: a verb class for the next word, a past class for the next two, and a
      // verbextend word that passes the window on.
      {"to record", "tˈuː ɹəkˈɔːɹd"},
      {"the record", "ðə ɹˈɛkɚd"},
      {"have read read read", "hˈæv ɹˈɛd ɹˈɛd ɹˈiːd"},
      {"have not read read", "hˈæv nˈɑːt ɹˈɛd ɹˈɛd"},
      // A pause word as the third item breaks, and the word before it takes its pause form;
      // as the second item or the last it does not.
      {"stop world and now", "stˈɑːp wˈɜːldʔ ænd nˈaʊ"},
      {"wait and now", "wˈeɪt ænd nˈaʊ"},
      {"stop world but", "stˈɑːp wˈɜːld bʌt"},
      // Unstressed forms: reduced with no stress to the right, with "ɹ" or a flap before a
      // vowel; the stressed path before a stressed word.
      {"for of", "fɚɹ ʌv"},
      {"at of", "əɾ ʌv"},
      {"at end", "æɾ ˈɛnd"},
      {"to go", "tˈuː ɡˈoʊ"},
      {"for for", "fɚ fɚ"},
      // Linking before "ɹ", and the run-initial form.
      {"my record", "mˈaɪɹ ɹˈɛkɚd"},
      {"hello now", "hɛlˈoʊ nˈaʊ"},
      // Spelling and the fallback: listed all-caps words are looked up, others spelled; plural,
      // possessive and case-run readings.
      {"NASA", "nˈæsə"},
      {"USB", "jˌuːˌɛsbˈiː"},
      {"dogs", "dˈɔːɡz"},
      {"cats", "kˈæts"},
      {"boxs", "bˈɑːksɪz"},
      {"John's", "dʒˈɑːnz"},
      {"iPhone", "ˈaɪ fˈoʊn"},
      {"xyz", "ˌɛkswˌaɪˈ"},
  };
  for (const Case& c : cases) EXPECT_EQ(g2p.phonemize(c.text), c.phonemes) << c.text;
}

TEST(LuxTtsG2pTest, FallbackHelpers) {
  EXPECT_THAT(LuxTtsG2p::splitCaseRuns("iPhone"), ElementsAre("i", "Phone"));
  EXPECT_THAT(LuxTtsG2p::splitCaseRuns("USBDrive"), ElementsAre("USB", "Drive"));
  EXPECT_THAT(LuxTtsG2p::splitCaseRuns("McDonald"), ElementsAre("Mc", "Donald"));
  EXPECT_THAT(LuxTtsG2p::splitCaseRuns("ABC"), ElementsAre("ABC"));
  EXPECT_THAT(LuxTtsG2p::splitCaseRuns("hello"), ElementsAre("hello"));
  EXPECT_EQ(LuxTtsG2p::restress("", "ˈ"), "ˈ");
  EXPECT_EQ(LuxTtsG2p::restress("ˌbˈiː", "ˌ"), "bˌiː");
  EXPECT_EQ(LuxTtsG2p::restress("pst", "ˈ"), "ˈpst");
  EXPECT_EQ(LuxTtsG2p::appendPluralSuffix(""), "");
  EXPECT_EQ(LuxTtsG2p::appendPluralSuffix("bʌʃ"), "bʌʃɪz");
  EXPECT_EQ(LuxTtsG2p::appendPluralSuffix("kæp"), "kæps");
  EXPECT_EQ(LuxTtsG2p::contractionStem("i"), std::nullopt);
  EXPECT_EQ(LuxTtsG2p::contractionStem("I"), "i");
  EXPECT_EQ(LuxTtsG2p::contractionStem("won’t"), "will");
  EXPECT_EQ(LuxTtsG2p::contractionStem("Don't"), "do");
  EXPECT_EQ(LuxTtsG2p::contractionStem("we've"), "have");
  EXPECT_EQ(fixtureG2p().fallbackPronunciation("\xD9\xA3"), "");
}

}  // namespace luxtts_g2p_test
}  // namespace corvane
