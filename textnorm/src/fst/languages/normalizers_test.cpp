#include "textnorm/src/fst/languages/normalizers.h"

#include <gtest/gtest.h>

#include <vector>

#include "textnorm/src/fst/languages/grammar_slots.h"

namespace textnorm {
namespace normalizers_test {

// CTest runs each suite in a process of its own, where this one finds every slot empty.
TEST(NormalizersOnFirstUse, TheJapaneseNormalizerLoadsExactlyTheTwoJapaneseGrammars) {
  std::vector<bool> filledBefore;
  for (std::size_t g = 0; g < kGrammarCount; ++g) {
    filledBefore.push_back(grammarSlotIsFilled(static_cast<GrammarId>(g)));
  }
  normalize_ja("私は5個のりんごを持っています。");
  for (std::size_t g = 0; g < kGrammarCount; ++g) {
    const auto id = static_cast<GrammarId>(g);
    const bool japanese = id == GrammarId::jaClassify || id == GrammarId::jaVerbalize;
    EXPECT_EQ(grammarSlotIsFilled(id), filledBefore[g] || japanese) << g;
  }
}

TEST(Normalizers, TheFrameGrammarsGiveTheTextBackWithItsSpacing) {
  using Normalizer = std::string (*)(std::string_view);
  const struct {
    Normalizer normalize;
    const char* text;
    const char* expected;
  } cases[] = {
      {normalize_en, "I have 5 apples.", "I have five apples."},
      {normalize_en, " hello ( world ) , it's \"fine\"! ", "hello ( world ) , it's \"fine\"!"},
      {normalize_de, "Ich habe 5 Äpfel.", "Ich habe fünf Äpfel."},
      {normalize_fr, "« Bonjour » , dit-il.", "« Bonjour » , dit-il."},
      {normalize_es, "¿Tienes 5 manzanas?", "¿Tienes cinco manzanas?"},
      {normalize_hi, "मेरे पास 5 सेब हैं।", "मेरे पास पाँच सेब हैं।"},
      {normalize_zh, "我有5个苹果。", "我有五个苹果。"},
      {normalize_zh, "我有 5 个 apples", "我有 五 个 apples"},
      {normalize_ja, "りんごが5個あります。", "りんごが五個あります。"},
  };
  for (const auto& [normalize, text, expected] : cases)
    EXPECT_EQ(normalize(text), expected) << text;
}

}  // namespace normalizers_test
}  // namespace textnorm
