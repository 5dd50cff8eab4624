#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "engine/foundation/asr_result.h"

namespace corvane {
namespace vocabulary_rescorer_passes_test {
namespace {

using Rescorer = VocabularyRescorer;
using Rows = CtcKeywordSpotter::LogProbRows;

// A character-level CTC vocabulary: "▁" is 0, a to z are 1 to 26, the blank 27.
constexpr int blank = 27;
constexpr double frameDuration = 0.08;

CtcTokenizer letterTokenizer() {
  std::unordered_map<std::string, int> vocab{{"▁", 0}};
  for (char c = 'a'; c <= 'z'; ++c) vocab.emplace(std::string(1, c), c - 'a' + 1);
  return CtcTokenizer(std::make_shared<BpeTokenizer>(vocab, std::vector<BpeTokenizer::Merge>{},
                                                     std::unordered_map<std::string, int>{}));
}

CustomVocabularyTerm termSpelled(const std::string& text,
                                 std::optional<std::vector<std::string>> aliases = std::nullopt) {
  return CustomVocabularyTerm(text, {}, std::move(aliases), {}, letterTokenizer().encode(text));
}

// One word per entry: text and its time in 80 ms frames [first, last).
struct SpokenWord {
  std::string token;
  int firstFrame;
  int lastFrame;
};

std::vector<TokenTiming> timingsOf(const std::vector<SpokenWord>& words) {
  std::vector<TokenTiming> timings;
  for (const SpokenWord& word : words) {
    timings.push_back(
        {word.token, 0, word.firstFrame * frameDuration, word.lastFrame * frameDuration, 1.0f});
  }
  return timings;
}

// Blank frames, with the pieces of `spoken` placed every other frame from `firstFrame` on.
Rows audioSaying(int frames, int firstFrame, const std::vector<int>& spoken) {
  Rows rows(static_cast<std::size_t>(frames), std::vector<float>(blank + 1, -9.0f));
  for (auto& row : rows) row[blank] = -0.02f;
  int frame = firstFrame;
  for (int piece : spoken) {
    auto& row = rows[static_cast<std::size_t>(frame)];
    row[blank] = -9.0f;
    row[static_cast<std::size_t>(piece)] = -0.05f;
    frame += 2;
  }
  return rows;
}

Rescorer rescorerFor(std::vector<CustomVocabularyTerm> terms) {
  CustomVocabularyContext vocabulary;
  vocabulary.terms = std::move(terms);
  return Rescorer(CtcKeywordSpotter(CtcModels{}, blank), vocabulary, letterTokenizer(), {});
}

// The term's eleven pieces take frames 11 to 31, inside the two middle words.
const std::vector<SpokenWord> cooperNetties = {
    {"▁I", 0, 5}, {"▁use", 5, 10}, {"▁cooper", 10, 21}, {"▁netties", 21, 33}, {"▁daily", 34, 40}};

TEST(VocabularyRescorerPassesTest, ReplacesWordsTheAudioSpellsAsTheTerm) {
  const Rescorer rescorer = rescorerFor({termSpelled("Kubernetes")});
  const Rows audio = audioSaying(44, 11, letterTokenizer().encode("kubernetes"));
  const auto output = rescorer.rescore("I use cooper netties daily", timingsOf(cooperNetties),
                                       audio, frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_EQ(output.text, "I use Kubernetes daily");
  EXPECT_TRUE(output.wasModified);
  ASSERT_EQ(output.replacements.size(), 1u);
  EXPECT_EQ(output.replacements[0].originalWord, "cooper netties");
  EXPECT_EQ(output.replacements[0].replacementWord, "Kubernetes");
  EXPECT_TRUE(output.detectedTerms.empty());
}

TEST(VocabularyRescorerPassesTest, MergesASplitTerm) {
  const Rescorer rescorer = rescorerFor({termSpelled("TensorFlow"), termSpelled("Kubernetes")});
  const std::vector<SpokenWord> words = {{"▁tensor", 0, 10}, {"▁flow", 10, 20}, {"▁rocks", 20, 26}};
  const auto output = rescorer.rescore("tensor flow rocks", timingsOf(words),
                                       audioSaying(30, 0, letterTokenizer().encode("tensorflow")),
                                       frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_EQ(output.text, "TensorFlow rocks");
}

TEST(VocabularyRescorerPassesTest, KeepsTheWordsWhenTheAudioDoesNotSayTheTerm) {
  const Rescorer rescorer = rescorerFor({termSpelled("TensorFlow")});
  const std::vector<SpokenWord> words = {{"▁tensor", 0, 10}, {"▁", 10, 10}, {"flow", 10, 20}};
  const std::string transcript = "tensor  flow";  // its own spacing is kept when nothing changes
  const auto output = rescorer.rescore(transcript, timingsOf(words),
                                       audioSaying(30, 0, letterTokenizer().encode("tensor flow")),
                                       frameDuration, 0.0f, 0.5, 0.52f);
  EXPECT_FALSE(output.wasModified);
  EXPECT_EQ(output.text, transcript);
}

TEST(VocabularyRescorerPassesTest, PunctuationAndQuotesStayAroundTheTerm) {
  const Rescorer rescorer = rescorerFor({termSpelled("kubernetes")});
  const std::vector<SpokenWord> words = {{"▁I", 0, 5},
                                         {"▁use", 5, 10},
                                         {"▁\u201CCooper", 10, 21},
                                         {"▁netties,\u201D", 21, 33},
                                         {"▁<unk>", 34, 35},
                                         {"▁daily.", 35, 40}};
  const Rows audio = audioSaying(44, 11, letterTokenizer().encode("kubernetes"));
  const auto output = rescorer.rescore("I use \u201CCooper netties,\u201D daily.", timingsOf(words),
                                       audio, frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_EQ(output.text, "I use \u201CKubernetes,\u201D daily.");
}

TEST(VocabularyRescorerPassesTest, WordCentricPassFindsTheSameReplacement) {
  Rescorer rescorer = rescorerFor({termSpelled("TensorFlow")});
  rescorer.useTree(3);
  const std::vector<SpokenWord> words = {{"▁tensor", 0, 10}, {"▁flow", 10, 20}, {"▁rocks", 20, 26}};
  const auto output = rescorer.rescore("tensor flow rocks", timingsOf(words),
                                       audioSaying(30, 0, letterTokenizer().encode("tensorflow")),
                                       frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_EQ(output.text, "TensorFlow rocks");
}

// The word-centric pass's guards, each case against the audio spelling the term: a case that
// keeps its words is refused by the guard named, and the case after it shows the same term taken
// where that guard does not apply.
TEST(VocabularyRescorerPassesTest, WordCentricGuardsRefuseLookAlikesTheAudioCannotOverrule) {
  struct Case {
    const char* name;
    std::vector<SpokenWord> words;
    const char* term;
    const char* expected;
  };
  const Case cases[] = {
      {"a stopword is never replaced alone",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁the", 10, 20}, {"▁crew", 20, 26}},
       "Thea",
       "I met the crew"},
      {"the same spelling that is no stopword is replaced",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁tha", 10, 20}, {"▁crew", 20, 26}},
       "Thea",
       "I met Thea crew"},
      {"a short word far shorter than the term needs 0.8",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁kub", 10, 20}, {"▁crew", 20, 26}},
       "Kubex",
       "I met kub crew"},
      {"a word of the term's length does not",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁kubes", 10, 20}, {"▁crew", 20, 26}},
       "Kubex",
       "I met Kubex crew"},
      {"a span holding a stopword needs 0.85",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁of", 10, 14}, {"▁elio", 14, 20}, {"▁now", 22, 26}},
       "Ofelia",
       "I met of elio now"},
      {"the same span without the stopword needs 0.55",
       {{"▁I", 0, 4}, {"▁met", 4, 10}, {"▁af", 10, 14}, {"▁elio", 14, 20}, {"▁now", 22, 26}},
       "Afelia",
       "I met Afelia now"},
      {"the words already spelling the term are left alone",
       {{"▁kubex", 10, 20}},
       "Kubex",
       "kubex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescorer rescorer = rescorerFor({termSpelled(c.term)});
    rescorer.useTree(3);
    std::string transcript;
    for (const SpokenWord& word : c.words) {
      transcript += (transcript.empty() ? "" : " ") + word.token.substr(std::string("▁").size());
    }
    std::string spoken(c.term);
    for (char& letter : spoken) letter = static_cast<char>(std::tolower(letter));
    const auto output = rescorer.rescore(transcript, timingsOf(c.words),
                                         audioSaying(30, 11, letterTokenizer().encode(spoken)),
                                         frameDuration, 4.5f, 0.5, 0.52f);
    EXPECT_EQ(output.text, c.expected);
    EXPECT_EQ(output.wasModified, transcript != c.expected);
  }
}

TEST(VocabularyRescorerPassesTest, EvidenceLocatesEveryComparedCandidate) {
  const Rescorer rescorer = rescorerFor({termSpelled("Kubernetes")});
  const Rows audio = audioSaying(44, 11, letterTokenizer().encode("kubernetes"));
  const std::string transcript = "I use cooper netties daily";
  const auto evidence = rescorer.collectCandidateEvidence(transcript, timingsOf(cooperNetties),
                                                          audio, frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_EQ(evidence.baseText, transcript);
  EXPECT_EQ(evidence.baseWords,
            (std::vector<std::string>{"I", "use", "cooper", "netties", "daily"}));
  ASSERT_FALSE(evidence.candidates.empty());
  int applied = 0;
  for (const auto& candidate : evidence.candidates) {
    EXPECT_EQ(candidate.candidateID, &candidate - evidence.candidates.data());
    if (candidate.legacyOutcome != Rescorer::LegacyApplicationOutcome::applied) continue;
    ++applied;
    EXPECT_EQ(candidate.basePhrase, "cooper netties");
    EXPECT_EQ(candidate.wordRange, (Rescorer::IndexRange{2, 4}));
    EXPECT_EQ(candidate.baseTextUTF8Range, (Rescorer::IndexRange{6, 20}));
    EXPECT_TRUE(candidate.comparisonPassed);
  }
  EXPECT_EQ(applied, 1);
  const auto none =
      rescorer.collectCandidateEvidence(transcript, {}, audio, frameDuration, 4.5f, 0.5, 0.52f);
  EXPECT_TRUE(none.baseWords.empty() && none.candidates.empty());
}

Rescorer::PendingReplacement pendingOver(std::vector<int> span, float similarity, int id) {
  Rescorer::PendingReplacement pending;
  pending.candidateID = id;
  pending.candidate.spanIndices = span;
  pending.candidate.spanLength = static_cast<int>(span.size());
  pending.similarity = similarity;
  return pending;
}

TEST(VocabularyRescorerPassesTest, OverlapsGoToTheBetterBucketThenTheShorterSpan) {
  const auto accepted = Rescorer::selectNonOverlapping(
      {pendingOver({2, 3}, 0.92f, 0), pendingOver({3}, 0.91f, 1), pendingOver({5}, 0.5f, 2)}, {});
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0].candidateID, 1);
  EXPECT_EQ(accepted[1].candidateID, 2);
  EXPECT_TRUE(
      Rescorer::replacementOrder(pendingOver({1, 2}, 0.875f, 0), pendingOver({1}, 0.874f, 1)));
  EXPECT_TRUE(Rescorer::selectNonOverlapping({pendingOver({4}, 0.9f, 0)}, {4}).empty());
}

// A pending replacement whose span names no word of the list (none at all, or indices outside
// it) changes nothing and is not applied, even when its comparison passed; the others still are.
TEST(VocabularyRescorerPassesTest, AReplacementOverNoWordsChangesNothing) {
  const std::vector<Rescorer::WordTiming> words = {{"cooper", 0, 1, {}}, {"daily", 1, 2, {}}};
  const auto replacing = [](std::vector<int> span, int id) {
    Rescorer::PendingReplacement pending = pendingOver(std::move(span), 0.9f, id);
    pending.result.shouldReplace = true;
    pending.result.comparisonWasPerformed = true;
    pending.result.replacement = "Kubernetes";
    return pending;
  };
  struct Case {
    const char* name;
    std::vector<Rescorer::PendingReplacement> pending;
    std::string text;
    std::size_t replaced;
    std::vector<Rescorer::LegacyApplicationOutcome> outcomes;
  };
  using Outcome = Rescorer::LegacyApplicationOutcome;
  const std::vector<Case> cases{
      {"no words", {replacing({}, 0)}, "cooper  daily", 0, {Outcome::supersededByOverlap}},
      {"past the last word",
       {replacing({2}, 0)},
       "cooper  daily",
       0,
       {Outcome::supersededByOverlap}},
      {"before the first word",
       {replacing({-1}, 0)},
       "cooper  daily",
       0,
       {Outcome::supersededByOverlap}},
      {"beside a real one",
       {replacing({}, 0), replacing({0}, 1)},
       "Kubernetes daily",
       1,
       {Outcome::supersededByOverlap, Outcome::applied}},
  };
  const Rescorer rescorer = rescorerFor({termSpelled("Kubernetes")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescorer::EvidenceCollector collector;
    collector.baseText = "cooper  daily";
    for (const auto& pending : c.pending) {
      Rescorer::recordEvidence(pending.candidate, pending.result, collector);
    }
    const auto output = rescorer.applyReplacements("cooper  daily", words, c.pending, collector);
    EXPECT_EQ(output.text, c.text);
    EXPECT_EQ(output.replacements.size(), c.replaced);
    EXPECT_EQ(output.wasModified, c.replaced > 0);
    std::vector<Outcome> outcomes;
    for (const auto& evidence : collector.candidates) outcomes.push_back(evidence.legacyOutcome);
    EXPECT_EQ(outcomes, c.outcomes);
  }
}

TEST(VocabularyRescorerPassesTest, DetectionsMapToTheWordsTheyOverlap) {
  const std::vector<Rescorer::WordTiming> words = {
      {"a", 0.0, 1.2, {}}, {"b", 1.6, 2.0, {}}, {"c", 3.0, 3.2, {}}};
  EXPECT_EQ(Rescorer::wordsOverlappingDetection(words, 1.2, 1.6, 0.5), (std::vector<int>{0, 1}));
  EXPECT_EQ(Rescorer::wordsOverlappingDetection(words, 2.25, 2.35, 0.5), (std::vector<int>{1}));
  EXPECT_TRUE(Rescorer::wordsOverlappingDetection(words, 2.45, 2.5, 0.5).empty());
  EXPECT_TRUE(Rescorer::wordsOverlappingDetection(words, 2.0, 2.0, 0.5).empty());
  EXPECT_EQ(Rescorer::nearestWord({}, 1.0), std::nullopt);
}

}  // namespace
}  // namespace vocabulary_rescorer_passes_test
}  // namespace corvane
