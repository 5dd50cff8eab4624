#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

namespace corvane {
namespace mandarin_pinyin_normalizer_test {

namespace P = MandarinPinyinNormalizer;

TEST(MandarinPinyinTest, ToneMarksGiveBaseAndTone) {
  const std::vector<std::pair<std::string, P::Syllable>> cases{
      {"zhōng", {"zhong", 1}},
      {"lǘ", {"lv", 2}},
      {"lü", {"lv", 5}},
      {"ma", {"ma", 5}},
      {"ḿ", {"m", 2}},
      {"nǐhǎo", {"nihao", 3}},
      {"Zhōng", {"Zhong", 1}},
      {"zho\u0304ng", {"zhong", 1}},
      // What is not a plain letter is copied as it stands.
      {"m\u0304", {"m\u0304", 5}},
      {"ê", {"ê", 5}},
      {"r5", {"r5", 5}},
      {"", {"", 5}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(P::parseToneMarked(text), expected) << text;
}

TEST(MandarinPinyinTest, ToneNumbersMustEndAPlainSyllable) {
  const std::vector<std::pair<std::string, std::optional<P::Syllable>>> cases{
      {"zhong1", P::Syllable{"zhong", 1}},
      {"Zhong1", P::Syllable{"zhong", 1}},
      {"lü4", P::Syllable{"lv", 4}},
      {"LÜ4", P::Syllable{"lv", 4}},
      {"lv4", P::Syllable{"lv", 4}},
      {"er5", P::Syllable{"er", 5}},
      {"zhong", std::nullopt},
      {"zhong0", std::nullopt},
      {"zhong6", std::nullopt},
      {"1", std::nullopt},
      {"zhong-1", std::nullopt},
      {"zhōng1", std::nullopt},
      {"u:4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(P::parseNumbered(text), expected) << text;
}

}  // namespace mandarin_pinyin_normalizer_test
}  // namespace corvane
