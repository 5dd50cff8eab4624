#include "engine/asr/nemotron/nemotron_vocabulary_bias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace nemotron_vocabulary_bias_test {

using Candidate = NemotronVocabularyBias::Candidate;

std::optional<NemotronVocabularyBias> biasOf(
    std::vector<CustomVocabularyTerm> terms,
    const std::map<std::int64_t, std::string>& vocabulary) {
  return NemotronVocabularyBias::make(terms, vocabulary);
}

TEST(NemotronVocabularyBias, KeepsTermsWithAUsableWeightAndLength) {
  struct Case {
    const char* name;
    CustomVocabularyTerm term;
    std::vector<float> boosts;  // one per kept form
  };
  const Case cases[] = {
      {"no weight", CustomVocabularyTerm("Corvane"), {4.5f}},
      {"usable weight", CustomVocabularyTerm("Corvane", 6.0f), {6.0f}},
      {"rescoring-sized weight", CustomVocabularyTerm("Corvane", 7.0f), {4.5f}},
      {"zero weight", CustomVocabularyTerm("Corvane", 0.0f), {}},
      {"negative weight", CustomVocabularyTerm("Corvane", -1.0f), {}},
      {"two letters", CustomVocabularyTerm("AI"), {}},
      {"two letters spaced", CustomVocabularyTerm("A I"), {}},
      {"two CJK characters", CustomVocabularyTerm("東京"), {4.5f}},
      {"one CJK character", CustomVocabularyTerm("東"), {}},
      {"aliases judged alone",
       CustomVocabularyTerm("AI", 2.0f, std::vector<std::string>{"Aye Eye", "A"}),
       {2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bias = biasOf({c.term}, {});
    if (c.boosts.empty()) {
      EXPECT_FALSE(bias.has_value());
      continue;
    }
    ASSERT_TRUE(bias.has_value());
    std::vector<float> boosts;
    for (const auto& entry : bias->entries()) boosts.push_back(entry.boost);
    EXPECT_EQ(boosts, c.boosts);
  }
}

TEST(NemotronVocabularyBias, PieceFormsMarkWordStartsExceptAfterACjkStart) {
  EXPECT_EQ(NemotronVocabularyBias::pieceForm("New  York"), U"\u2581new\u2581york");
  EXPECT_EQ(NemotronVocabularyBias::pieceForm("東京 Tower"), U"東京tower");
  // Precomposed after lower-casing: E + combining acute becomes é.
  EXPECT_EQ(NemotronVocabularyBias::pieceForm("Cafe\u0301"), U"\u2581caf\u00e9");
}

TEST(NemotronVocabularyBias, StartsAndContinuesTermsFromTheEmittedText) {
  const std::map<std::int64_t, std::string> vocabulary{
      {1, "▁n"}, {2, "▁ne"}, {3, "▁NE"}, {4, "▁"}, {5, "e"}, {6, "ew"}, {7, "<en>"}, {8, "x"}};
  auto bias = biasOf({CustomVocabularyTerm("New", 3.0f)}, vocabulary);
  ASSERT_TRUE(bias.has_value());
  EXPECT_EQ(bias->currentCandidates(), (std::vector<Candidate>{{2, 3.0f}, {3, 3.0f}}));

  bias->appendToken(1);
  EXPECT_EQ(bias->currentCandidates(),
            (std::vector<Candidate>{{2, 3.0f}, {3, 3.0f}, {5, 3.0f}, {6, 3.0f}}));

  // A tag, the blank or an unknown id leaves the text and the computed list alone.
  const auto* before = &bias->currentCandidates();
  bias->appendToken(7);
  bias->appendToken(1024);
  EXPECT_EQ(&bias->currentCandidates(), before);

  bias->appendToken(8);
  EXPECT_EQ(bias->currentCandidates(), (std::vector<Candidate>{{2, 3.0f}, {3, 3.0f}}));
  bias->appendToken(1);
  bias->resetTail();
  EXPECT_EQ(bias->currentCandidates(), (std::vector<Candidate>{{2, 3.0f}, {3, 3.0f}}));
}

// The candidates against a scan of every entry and every way the emitted text can end inside it.
TEST(NemotronVocabularyBias, CandidatesEqualABruteForceScan) {
  std::mt19937 random(7);
  const std::vector<std::u32string> pieces{U"a",       U"b",        U"c",   U"\u2581a",
                                           U"\u2581b", U"ab",       U"ba",  U"\u2581",
                                           U"bc",      U"\u2581ca", U"cab", U"\u2581ab"};
  std::map<std::int64_t, std::string> vocabulary;
  for (std::size_t id = 0; id < pieces.size(); ++id) {
    std::string utf8;
    for (const char32_t c : pieces[id]) platform::text::appendUtf8(utf8, c);
    vocabulary[static_cast<std::int64_t>(id)] = utf8;
  }
  const std::vector<CustomVocabularyTerm> terms{
      CustomVocabularyTerm("abc", 1.0f), CustomVocabularyTerm("ab ba", 2.0f),
      CustomVocabularyTerm("cab", 3.0f, std::vector<std::string>{"bab cab"})};
  auto bias = NemotronVocabularyBias::make(terms, vocabulary);
  ASSERT_TRUE(bias.has_value());

  const auto candidatesFrom = [&](const std::u32string& form, std::size_t start, float boost,
                                  std::map<std::int64_t, float>& found) {
    for (std::size_t end = start + 1; end <= form.size(); ++end) {
      const std::u32string prefix = form.substr(start, end - start);
      std::size_t letterCount = 0;
      for (const char32_t c : prefix) letterCount += c != U'\u2581';
      if (prefix == U"\u2581") continue;
      if (start == 0 && form[0] == U'\u2581' && letterCount < 2) continue;
      for (std::size_t id = 0; id < pieces.size(); ++id) {
        if (pieces[id] != prefix) continue;
        const auto [at, inserted] = found.try_emplace(static_cast<std::int64_t>(id), boost);
        at->second = std::max(at->second, boost);
      }
    }
  };
  std::size_t cap = 0;
  for (const auto& entry : bias->entries()) cap = std::max(cap, entry.pieceForm.size());

  std::u32string tail;
  for (int step = 0; step < 300; ++step) {
    const std::size_t id = random() % pieces.size();
    bias->appendToken(static_cast<std::int64_t>(id));
    tail += pieces[id];
    if (tail.size() > cap) tail.erase(0, tail.size() - cap);

    std::map<std::int64_t, float> expected;
    for (const auto& entry : bias->entries()) {
      candidatesFrom(entry.pieceForm, 0, entry.boost, expected);
      for (std::size_t m = 1; m <= std::min(tail.size(), entry.pieceForm.size()); ++m) {
        if (tail.compare(tail.size() - m, m, entry.pieceForm, 0, m) == 0) {
          candidatesFrom(entry.pieceForm, m, entry.boost, expected);
        }
      }
    }
    std::vector<Candidate> expectedList;
    for (const auto& [candidate, boost] : expected) expectedList.push_back({candidate, boost});
    ASSERT_EQ(bias->currentCandidates(), expectedList) << "step " << step;
  }
}

TEST(NemotronVocabularyBias, ChoosesTheBoostedTokenOnlyWhenItWinsStrictly) {
  const std::map<std::int64_t, std::string> vocabulary{
      {0, "▁ab"}, {1, "▁abc"}, {2, "▁abcd"}, {9, "▁abcde"}};
  auto bias = biasOf({CustomVocabularyTerm("abcde", 1.0f)}, vocabulary);
  ASSERT_TRUE(bias.has_value());
  struct Case {
    const char* name;
    std::vector<float> logits;
    std::int64_t choice;
  };
  const Case cases[] = {
      {"no candidate reaches the top", {0.0f, 0.0f, 0.0f, 5.0f}, 3},
      {"a tie keeps the argmax", {0.0f, 0.0f, 0.0f, 1.0f}, 3},
      {"the first of equal candidates", {0.0f, 0.5f, 0.5f, 1.0f}, 1},
      {"a later candidate that beats an earlier one", {0.0f, 0.5f, 0.75f, 1.0f}, 2},
      // Id 9 lies beyond these logits and is skipped.
      {"equal maxima give the first", {2.0f, 0.0f, 0.0f, 2.0f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int64_t, std::int64_t>> flips;
    const auto choice = selectTokenWithVocabularyBias(
        c.logits, &*bias,
        [&](std::int64_t from, std::int64_t to) { flips.emplace_back(from, to); });
    EXPECT_EQ(choice, c.choice);
    const std::int64_t argmax = selectTokenWithVocabularyBias(c.logits, nullptr);
    if (choice == argmax) {
      EXPECT_TRUE(flips.empty());
    } else {
      EXPECT_EQ(flips, (std::vector<std::pair<std::int64_t, std::int64_t>>{{argmax, choice}}));
    }
  }
  EXPECT_THROW(selectTokenWithVocabularyBias({}, &*bias), ASRError);
}

TEST(NemotronVocabularyBias, FlipLogSwitchAndLine) {
  struct Case {
    std::optional<std::string_view> value;
    bool enabled;
  };
  for (const Case c : {Case{std::nullopt, false}, Case{"", false}, Case{"0", false},
                       Case{"FALSE", false}, Case{"no", true}, Case{"1", true}}) {
    EXPECT_EQ(biasLogEnabledBy(c.value), c.enabled) << c.value.value_or("(unset)");
  }
  EXPECT_EQ(biasFlipLine("<blank>", 1.5f, "▁new", 0.1f),
            "bias-flip: '<blank>'(1.5) -> '▁new'(0.1)\n");
}

}  // namespace nemotron_vocabulary_bias_test
}  // namespace corvane
