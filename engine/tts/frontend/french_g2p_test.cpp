#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/frontend/french_g2p.h"

namespace corvane {
namespace french_g2p_test {

// A fallback that knows a few words, records what it was asked and can fail on a word.
struct ScriptedFallback {
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
  std::string failOn;

  FrenchG2P::Fallback function() {
    return [this](const std::string& word) -> std::optional<std::string> {
      asked.push_back(word);
      if (word == failOn) throw std::runtime_error("model failed");
      const auto answer = answers.find(word);
      return answer == answers.end() ? std::nullopt : std::optional<std::string>(answer->second);
    };
  }
};

KokoroAneLexicon smallLexicon() {
  KokoroAneLexicon lexicon;
  lexicon.lower = {{"les", "le"}, {"chat", "ʃa"}, {"dort", "dɔʁ"}};
  return lexicon;
}

TEST(FrenchG2PTest, TheFallbackIsAskedOncePerUnknownWord) {
  ScriptedFallback fallback;
  fallback.answers = {{"zorglub", "zɔʁɡlyb"}, {"xyz", "iks"}, {"abc", "abe"}};
  FrenchG2P g2p(smallLexicon(), fallback.function());
  EXPECT_EQ(g2p.phonemize(""), "");
  EXPECT_EQ(g2p.phonemize("les chat dort"), "le ʃˈa dˈɔʁ");
  EXPECT_TRUE(fallback.asked.empty());
  EXPECT_EQ(g2p.phonemize("zorglub zorglub zorglub"), "zɔʁɡlˈyb zɔʁɡlˈyb zɔʁɡlˈyb");
  EXPECT_EQ(g2p.phonemize("zorglub"), "zɔʁɡlˈyb");
  EXPECT_EQ(fallback.asked, std::vector<std::string>{"zorglub"});
  // A compound of unknown pieces sends the pieces, never the whole.
  g2p.phonemize("xyz-abc");
  EXPECT_EQ(fallback.asked, (std::vector<std::string>{"zorglub", "xyz", "abc"}));
}

TEST(FrenchG2PTest, AWordWithoutAnAnswerStaysSilentAndIsNotAskedAgain) {
  ScriptedFallback fallback;
  FrenchG2P g2p(smallLexicon(), fallback.function());
  EXPECT_EQ(g2p.phonemize("chat inconnu"), "ʃˈa");
  EXPECT_EQ(g2p.phonemize("inconnu chat"), "ʃˈa");
  EXPECT_EQ(fallback.asked, std::vector<std::string>{"inconnu"});
}

TEST(FrenchG2PTest, AnAspiratedAnswerBlocksLiaison) {
  ScriptedFallback fallback;
  fallback.answers = {{"hibou", "ʼibu"}, {"ours", "uʁs"}};
  FrenchG2P g2p(smallLexicon(), fallback.function());
  EXPECT_EQ(g2p.phonemize("les hibou"), "le ibˈu");
  EXPECT_EQ(g2p.phonemize("les ours"), "lez ˈuʁs");
}

TEST(FrenchG2PTest, AFailingFallbackStopsTheCallAndKeepsEarlierAnswers) {
  ScriptedFallback fallback;
  fallback.answers = {{"aaa", "a"}, {"bbb", "be"}};
  fallback.failOn = "bbb";
  FrenchG2P g2p(smallLexicon(), fallback.function());
  EXPECT_THROW(g2p.phonemize("aaa bbb ccc"), std::runtime_error);
  fallback.failOn.clear();
  fallback.asked.clear();
  g2p.phonemize("aaa bbb ccc");
  EXPECT_EQ(fallback.asked, (std::vector<std::string>{"bbb", "ccc"}));
}

}  // namespace french_g2p_test
}  // namespace corvane
