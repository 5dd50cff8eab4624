#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/common/transcription_language_hint.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::store::UserDefaults;

const std::optional<std::string> english = "en";
const std::optional<std::string> french = "fr";

class CleanupPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    defaults_ = std::make_unique<UserDefaults>(folder_.filePath("defaults.json").toStdString());
    hint_.setModelIsMultilingual(true);
    manager_ = std::make_unique<TextCleanupManager>(*defaults_, hint_);
  }

  TextCleanupManager& manager() { return *manager_; }
  TranscriptionLanguageHint& hint() { return hint_; }

  std::string clean(std::string_view text, const std::optional<std::string>& language = english) {
    return manager().cleanTranscript(text, language);
  }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<UserDefaults> defaults_;
  TranscriptionLanguageHint hint_{[] { return std::string("de"); }};
  std::unique_ptr<TextCleanupManager> manager_;
};

TEST_F(CleanupPipelineTest, AnEmptyTextStaysEmptyWhateverTheSettings) {
  manager().addRemapping("x", "y");
  manager().setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(clean(""), "");
  manager().setIsEnabled(false);
  EXPECT_EQ(clean("", std::nullopt), "");
}

struct TranscriptCase {
  const char* name;
  const char* text;
  std::optional<std::string> language;
  const char* expected;
};

class CleanTranscriptTest : public CleanupPipelineTest,
                            public ::testing::WithParamInterface<TranscriptCase> {};

TEST_P(CleanTranscriptTest, CleansWithTheInitialSettings) {
  const TranscriptCase& c = GetParam();
  EXPECT_EQ(clean(c.text, c.language), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTranscriptTest,
    ::testing::Values(
        TranscriptCase{"FillersGo", "Um, so I think, uh, we should go.", "en",
                       "So I think, we should go."},
        TranscriptCase{"OnlyFillersLeaveNothing", "Um, uh.", "en", ""},
        TranscriptCase{"CapitalAfterAnOpeningQuote", "\"hello, she said", "en",
                       "\"Hello, she said"},
        TranscriptCase{"RegionalEnglish", "um the cafe", "en-US", "The café"},
        TranscriptCase{"OddlyCasedEnglish", "um the cafe", "EN_gb", "The café"},
        TranscriptCase{"FrenchKeepsFillersAndPlainSpellings", "um the cafe", "fr", "Um the cafe"},
        TranscriptCase{"AnEmptyLanguageIsNotEnglish", "um the cafe", "", "Um the cafe"},
        TranscriptCase{"OnlySeparatorsIsNoLanguage", "um the cafe", "--", "Um the cafe"},
        TranscriptCase{"EngineTokensGo", "<|en|>hello <unk> there caf<unk>", "en",
                       "Hello there café"},
        TranscriptCase{"PhraseFillersAtSentenceStarts", "You know, it works. I mean it does.", "en",
                       "It works. It does."},
        TranscriptCase{"HyphenatedWordsStay", "uh-huh, hmm.", "en", "Uh-huh."}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(CleanupPipelineTest, WithoutAReportedLanguageTheHintDecides) {
  hint().setLanguage(std::nullopt);  // locale "de"
  EXPECT_EQ(clean("um ok", std::nullopt), "Um ok");
  hint().setLanguage("en-GB");
  EXPECT_EQ(clean("um ok", std::nullopt), "Ok");
  hint().setModelIsMultilingual(false);
  hint().setLanguage("fr");
  EXPECT_EQ(clean("um ok", std::nullopt), "Ok");
}

TEST_F(CleanupPipelineTest, OtherLanguagesStillGetCustomRulesRemappingsAndSnippets) {
  manager().addCustomRule("\\bbref\\b");
  manager().addRemapping("chat", "Chat");
  manager().upsertSnippet(Snippet{platform::Uuid::random(), true, "sig", "Marie."});
  EXPECT_EQ(clean("euh bref le chat sig.", french), "Euh le Chat Marie.");
}

TEST_F(CleanupPipelineTest, WithCleanupOffTokensStillGoAndTheOtherStepsStillRun) {
  manager().setIsEnabled(false);
  manager().upsertSnippet(Snippet{platform::Uuid::random(), true, "brb", "be right back."});
  manager().setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(clean("um <pad>the color ,  brb."), "Um the colour ,  be right back.");
  manager().addRemapping("um", "");
  EXPECT_EQ(clean("um <pad>the color ,  brb."), "The colour, be right back.");
}

TEST_F(CleanupPipelineTest, AccentsAreRestoredOnlyWhenAsked) {
  manager().setRestoreLoanwordAccents(false);
  EXPECT_EQ(clean("a naive cafe"), "A naive cafe");
  EXPECT_EQ(clean("a na<unk>ve cafe"), "A naïve cafe");  // the token is always repaired
}

TEST_F(CleanupPipelineTest, TheSpellingVariantApplies) {
  manager().setSpellingVariant(SpellingVariant::american);
  EXPECT_EQ(clean("the colour grey"), "The color gray");
  manager().setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(clean("Color"), "Colour");
}

// One custom pattern that backtracks without end is stopped, logged and skipped; the rest of
// the cleanup goes on.
TEST_F(CleanupPipelineTest, ARunawayCustomPatternIsSkippedAndTheOtherStepsRun) {
  manager().addCustomRule("(a+)+$");
  manager().addRemapping("gpt", "GPT");
  const std::string text = "um gpt " + std::string(64, 'a') + "b";
  const platform::log::ScopedCaptureSink log;
  EXPECT_EQ(clean(text), "GPT " + std::string(64, 'a') + "b");
  // The pattern is the user's text: logged, but private.
  bool logged = false;
  for (const auto& record : log.records()) {
    logged = logged || record.message.find("Skipped the pattern <private>") != std::string::npos;
    EXPECT_EQ(record.message.find("(a+)+$"), std::string::npos) << record.message;
  }
  EXPECT_TRUE(logged);
}

// A long note with a sentence start every few words: every pattern runs to its last match, and
// the note is capitalized to its end.
TEST_F(CleanupPipelineTest, ALongNoteIsCleanedToItsEnd) {
  constexpr int kSentences = 20000;
  std::string text;
  std::string expected;
  for (int sentence = 0; sentence < kSentences; ++sentence) {
    text += "um so it goes. and then, uh, ";
    expected += sentence == 0 ? "So it goes. And then, " : "so it goes. And then, ";
  }
  text += "the end. z";
  expected += "the end. Z";
  const platform::log::ScopedCaptureSink log;
  EXPECT_EQ(clean(text), expected);
  for (const auto& record : log.records()) {
    EXPECT_EQ(record.message.find("Skipped the pattern"), std::string::npos) << record.message;
  }
}

struct LiveCase {
  const char* name;
  const char* text;
  bool atSentenceBreak;
  bool stripOrphanPunctuation;
  const char* expected;
};

class CleanLiveTextTest : public CleanupPipelineTest,
                          public ::testing::WithParamInterface<LiveCase> {};

TEST_P(CleanLiveTextTest, KeepsTheEdgesTheCallerJoinsOn) {
  const LiveCase& c = GetParam();
  EXPECT_EQ(manager().cleanLiveText(c.text, c.atSentenceBreak, c.stripOrphanPunctuation, english),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanLiveTextTest,
    ::testing::Values(LiveCase{"OnlyAFillerLeavesItsSpace", " um", false, false, " "},
                      LiveCase{"LeadingSpaceKeptAsOne", "  and then", false, false, " and then"},
                      LiveCase{"SentenceStartCapitalised", "hello", true, false, "Hello"},
                      LiveCase{"MidSentenceStaysLower", "hello", false, false, "hello"},
                      LiveCase{"LaterSentencesCapitalised", "ok. then", false, false, "ok. Then"},
                      LiveCase{"TrailingSpaceKept", "so we go ", false, false, "so we go "},
                      LiveCase{"OrphanCommaDropped", ", and", false, true, "and"},
                      LiveCase{"OrphanCommaDroppedAtABreak", ", and", true, true, "And"},
                      LiveCase{"OrphanCommaKeptWhenNotAsked", ", and", false, false, ", and"},
                      LiveCase{"SnippetsNeverExpandLive", "brb", false, false, "brb"},
                      LiveCase{"EmptyStaysEmpty", "", true, true, ""}),
    [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

TEST_F(CleanupPipelineTest, LiveTextFollowsTheCapitalsSwitchAndTheVariant) {
  manager().upsertSnippet(Snippet{platform::Uuid::random(), true, "brb", "be right back"});
  manager().setAutoCapitalize(false);
  manager().setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(manager().cleanLiveText("color brb", true, false, english), "colour brb");
}

}  // namespace
}  // namespace sayl
