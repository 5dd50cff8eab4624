#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/asr/vocabulary/testing/debug_lines.h"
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

Rescorer rescorerFor(std::vector<CustomVocabularyTerm> terms, Rescorer::Config config = {}) {
  CustomVocabularyContext vocabulary;
  vocabulary.terms = std::move(terms);
  return Rescorer(CtcKeywordSpotter(CtcModels{}, blank), vocabulary, letterTokenizer(), config);
}

std::string transcriptOf(const std::vector<SpokenWord>& words) {
  std::string transcript;
  for (const SpokenWord& word : words) {
    transcript += (transcript.empty() ? "" : " ") + word.token.substr(std::string("▁").size());
  }
  return transcript;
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
  const Rescorer rescorer = rescorerFor({});
  EXPECT_EQ(rescorer.wordsOverlappingDetection(words, 1.2, 1.6, 0.5), (std::vector<int>{0, 1}));
  EXPECT_EQ(rescorer.wordsOverlappingDetection(words, 2.25, 2.35, 0.5), (std::vector<int>{1}));
  EXPECT_TRUE(rescorer.wordsOverlappingDetection(words, 2.45, 2.5, 0.5).empty());
  EXPECT_TRUE(rescorer.wordsOverlappingDetection(words, 2.0, 2.0, 0.5).empty());
  EXPECT_EQ(Rescorer::nearestWord({}, 1.0), std::nullopt);
}

// What a maintainer reads with debug mode on: each pass opens with its name and its inputs (the
// word-centric one also with the vocabulary's size and its lookup), and nothing is written with
// debug mode off.
TEST(VocabularyRescorerPassesTest, DebugModeOpensEachPassWithItsInputs) {
  struct Case {
    const char* name;
    bool tree;
    bool debug;
    float cbw;
    std::vector<std::string> opening;
  };
  const std::vector<Case> cases{
      {"term-centric",
       false,
       true,
       4.5f,
       {"=== VocabularyRescorer (Constrained CTC - Term-Centric) ===", "Words: 5, Frames: 44",
        "Frame duration: 0.0800s", "CBW: 4.5, Margin: 0.5s, MinSimilarity: 0.52"}},
      {"word-centric",
       true,
       true,
       3.0f,
       {"=== VocabularyRescorer (Constrained CTC - Word-Centric) ===",
        "Words: 5, Frames: 44, Vocab: 2", "Frame duration: 0.0800s",
        "CBW: 3.0, Margin: 0.5s, MinSimilarity: 0.52", "Mode: BK-tree O(W \u00D7 log V)"}},
      {"debug mode off", false, false, 4.5f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescorer rescorer = rescorerFor({termSpelled("Kubernetes"), termSpelled("Grafana")});
    if (c.tree) rescorer.useTree(3);
    rescorer.setDebugMode(c.debug);
    const testing::DebugLines lines;
    rescorer.rescore(transcriptOf(cooperNetties), timingsOf(cooperNetties),
                     audioSaying(44, 11, letterTokenizer().encode("kubernetes")), frameDuration,
                     c.cbw, 0.5, 0.52f);
    std::vector<std::string> logged = lines.of("VocabularyRescorer");
    if (logged.size() > c.opening.size()) logged.resize(c.opening.size());
    EXPECT_EQ(logged, c.opening);
  }
}

// The word-centric pass names the candidates the lookup found for a word, the best five first;
// the term-centric pass says which terms are too short to look for.
TEST(VocabularyRescorerPassesTest, DebugModeNamesCandidatesAndTermsTooShort) {
  struct Case {
    const char* name;
    std::vector<SpokenWord> words;
    std::vector<const char*> terms;
    bool tree;
    std::string line;
  };
  const std::vector<Case> cases{
      {"a compound and a phrase of the same term",
       {{"▁tensor", 0, 10}, {"▁flow", 10, 20}, {"▁rocks", 20, 26}},
       {"TensorFlow"},
       true,
       "  'tensor' -> 2 candidates: TensorFlow(sim=1.00, span=2), TensorFlow(sim=0.91, span=2)"},
      {"six look-alikes, five named",
       {{"▁tensorflow", 0, 20}},
       {"tensorfxxx", "tensorflowsss", "tensorflxx", "tensorflowss", "tensorflox", "tensorflows"},
       true,
       "  'tensorflow' -> 6 candidates: tensorflows(sim=0.91, span=1), tensorflox(sim=0.90, "
       "span=1), tensorflowss(sim=0.83, span=1), tensorflxx(sim=0.80, span=1), "
       "tensorflowsss(sim=0.77, span=1)"},
      {"a term below the vocabulary's length",
       {{"▁tensor", 0, 10}, {"▁flow", 10, 20}},
       {"TF", "TensorFlow"},
       false,
       "  Skipping 'TF': too short (2 < 3 chars)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CustomVocabularyTerm> terms;
    for (const char* term : c.terms) terms.push_back(termSpelled(term));
    Rescorer rescorer = rescorerFor(std::move(terms));
    if (c.tree) rescorer.useTree(3);
    rescorer.setDebugMode(true);
    const testing::DebugLines lines;
    rescorer.rescore(transcriptOf(c.words), timingsOf(c.words),
                     audioSaying(30, 0, letterTokenizer().encode("tensorflow")), frameDuration,
                     4.5f, 0.5, 0.52f);
    EXPECT_THAT(lines.of("VocabularyRescorer"), ::testing::Contains(c.line));
  }
}

// The spotter rescue says which words it gave the term and which detections it let go.
TEST(VocabularyRescorerPassesTest, DebugModeSaysWhatTheSpotterRescued) {
  struct Case {
    const char* name;
    float oneWordFloor;
    std::string line;
  };
  // The spotter's score is per piece: ten pieces at -0.05 and the nine blanks between them at
  // -0.02 make -0.068.
  const std::vector<Case> cases{
      {"words unlike the term that the audio spells as it", 0.0f,
       "  [SPOTTER-RESCUE] 'zq' \u2192 'Kubernetes' spotter=-0.07, sim=0.00"},
      {"a span below the configured floor", 0.5f,
       "  [SPOTTER-RESCUE] Skipping 'Kubernetes' over 'zq': similarity 0.00 < floor 0.50 "
       "(span=1)"},
  };
  const std::vector<SpokenWord> words = {{"▁I", 0, 5}, {"▁use", 5, 10}, {"▁zq", 10, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescorer::Config config;
    config.spotterRescueMinSimilarity = c.oneWordFloor;
    Rescorer rescorer = rescorerFor({termSpelled("Kubernetes")}, config);
    rescorer.setDebugMode(true);
    const testing::DebugLines lines;
    const auto output =
        rescorer.rescore(transcriptOf(words), timingsOf(words),
                         audioSaying(36, 11, letterTokenizer().encode("kubernetes")), frameDuration,
                         4.5f, 0.5, 0.52f);
    EXPECT_THAT(lines.of("VocabularyRescorer"), ::testing::Contains(c.line));
    EXPECT_EQ(output.wasModified, c.oneWordFloor == 0.0f);
  }
}

// A detection in a pause takes the nearest word when it is close enough, and says so either way.
TEST(VocabularyRescorerPassesTest, DebugModeSaysWhichWordADetectionInAPauseTakes) {
  const std::vector<Rescorer::WordTiming> words = {
      {"a", 0.0, 1.2, {}}, {"b", 1.6, 2.0, {}}, {"c", 3.0, 3.2, {}}};
  struct Case {
    double start;
    double end;
    std::vector<int> taken;
    std::string line;
  };
  const Case cases[] = {
      {2.25,
       2.35,
       {1},
       "  [SPOTTER-RESCUE] detection 2.25\u20132.35s overlaps no word; using nearest 'b' (0.50s "
       "away)"},
      {2.5,
       2.6,
       {},
       "  [SPOTTER-RESCUE] detection 2.50\u20132.60s overlaps no word; nearest 'c' is 0.55s away "
       "(> 0.50s), skipped"},
  };
  Rescorer rescorer = rescorerFor({});
  rescorer.setDebugMode(true);
  for (const Case& c : cases) {
    const testing::DebugLines lines;
    EXPECT_EQ(rescorer.wordsOverlappingDetection(words, c.start, c.end, 0.5), c.taken);
    EXPECT_EQ(lines.of("VocabularyRescorer"), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace vocabulary_rescorer_passes_test
}  // namespace corvane
