#include "app/dictation/silence_hallucination.h"

#include <gtest/gtest.h>

#include <string>

namespace sayl {
namespace {

struct Case {
  std::string text;
  bool hallucination;
};

class SilenceHallucinationTest : public ::testing::TestWithParam<Case> {};

TEST_P(SilenceHallucinationTest, TellsHummingAndEmptinessFromSpeech) {
  EXPECT_EQ(isSilenceHallucination(GetParam().text), GetParam().hallucination)
      << "\"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SilenceHallucinationTest,
                         ::testing::Values(Case{"", true}, Case{"...", true}, Case{"Hmm.", true},
                                           Case{"Mm-hmm", true}, Case{"hm", true},
                                           Case{"  \n", true}, Case{"MHM!", true}, Case{"h", false},
                                           Case{"Oh", false}, Case{"Hmm 2", false},
                                           Case{"Mhm, yes", false}, Case{"7", false},
                                           Case{"hmm ½", false}, Case{"Hé", false},
                                           Case{"Hello world.", false}));

}  // namespace
}  // namespace sayl
