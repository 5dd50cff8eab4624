#include <gtest/gtest.h>

#include <string>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_phoneme_text.h"

namespace corvane::kokoro_ane_phoneme_text_test {
namespace {

using namespace KokoroAnePhonemeText;

TEST(KokoroAnePhonemeTextTest, TellsPhonemesFromTextToBeReadByScalar) {
  const struct {
    const char* text;
    bool phonemes;
  } cases[] = {
      {"kon'nichiwa", true},
      {"həlˈoʊ wˈɜːld!", true},
      {"«ça» — t̃ɛ…", true},
      {"ʔ ᵻ ᶑ ‹›", true},
      {"", true},
      {"room 9", false},
      {"tab\there", false},
      {"line\n", false},
      {"こんにちは", false},
      {"ni 好", false},
      {"\xC3", false},
      {"\u2028", false},
      {"\u00AC", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikePhonemes(c.text), c.phonemes) << c.text;
}

TEST(KokoroAnePhonemeTextTest, RequiresALetterAndQuotesTheInputOtherwise) {
  EXPECT_EQ(requirePhonemes("...ˈa", "A."), "...ˈa");
  EXPECT_EQ(requirePhonemes("ɲ", "ñ"), "ɲ");
  for (const char* empty : {"", "... ,", "- 12 ¿"}) {
    try {
      requirePhonemes(empty, "¿?");
      ADD_FAILURE() << empty;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed);
      EXPECT_STREQ(error.what(),
                   "KokoroAne input processing failed: G2P produced no phonemes for "
                   "'¿?'.");
    }
  }
}

TEST(KokoroAnePhonemeTextTest, SpellsEveryFlapT) {
  EXPECT_EQ(replacingFlaps("wˈɔɾɚ bˈʌɾɚɾ"), "wˈɔTɚ bˈʌTɚT");
  EXPECT_EQ(replacingFlaps("ɹ r"), "ɹ r");
  EXPECT_EQ(replacingFlaps(""), "");
}

}  // namespace
}  // namespace corvane::kokoro_ane_phoneme_text_test
