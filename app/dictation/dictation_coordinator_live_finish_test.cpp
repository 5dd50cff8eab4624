#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/testing/live_fixture.h"
#include "platform/text/characters.h"

namespace sayl::testing {
namespace {

using Outcome = LiveFinishOutcome;

class LiveFinishTest : public LiveFixture {};

TEST_F(LiveFinishTest, TheFinalTextTypesTheTailWhenItExtendsWhatWasConsumed) {
  beginLiveDictation();
  hear("hello world ");
  live->closeResult = {"hello world how are you", {}, "en"};
  live->gaps = {{1.0, 4.5, 3.2}};

  const auto outcome = finish();
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(**outcome, (Outcome{Outcome::TypedAll{"Hello world how are you", "en"}}));
  EXPECT_EQ(typing.typedText(), "Hello world how are you");
  EXPECT_EQ(coordinator->finishedEngineText(), "hello world how are you");
  EXPECT_EQ(coordinator->finishedLiveGaps(), live->gaps);
  EXPECT_EQ(live->closes, 1);
  // The typing state is gone.
  EXPECT_EQ(coordinator->typedOutput(), "");
  EXPECT_FALSE(coordinator->liveTypingActive());
  EXPECT_FALSE(coordinator->liveTypingClickMonitor());
  EXPECT_TRUE(
      logged("Live finish: final=23 chars, typed=23, consumed=23, prefixMatches=true, "
             "stillTyping=true"));
}

TEST_F(LiveFinishTest, AfterAClickTheRemainderFollowsTheTypedTextWithoutADoubledSpace) {
  beginLiveDictation();
  hear("Hello world ");
  typing.click();
  live->closeResult = {"Hello world, how are you", {}, "en"};

  const auto outcome = finish();
  ASSERT_TRUE(outcome && *outcome);
  // The comma the final text added to an already typed word is not delivered.
  EXPECT_EQ(**outcome,
            (Outcome{Outcome::TypedWithRemainder{"Hello world how are you", "how are you", "en"}}));
  EXPECT_EQ(typing.typedText(), "Hello world ");
}

TEST_F(LiveFinishTest, EachEndingOfTheSessionHasItsOutcome) {
  struct Case {
    const char* name;
    bool typeFirst;
    std::string finalText;
    bool closeFails;
    std::optional<Outcome> expected;
  };
  const std::vector<Case> cases = {
      {"remainder of fillers only", true, "Hello world um", false,
       Outcome{Outcome::TypedAll{"Hello world ", "en"}}},
      {"nothing typed, final spaces", false, "   ", false, std::nullopt},
      {"nothing typed, final text", false, "good morning", false,
       Outcome{Outcome::NotTyped{"good morning", "en"}}},
      {"typed words rewritten", true, "Goodbye moon, see you", false,
       Outcome{Outcome::Unaligned{"Goodbye moon, see you", "en"}}},
      {"close failed after typing", true, "", true,
       Outcome{Outcome::FailedAfterTyping{"Hello world ", "Hello world ", false, false, ""}}},
      {"close failed with nothing typed", false, "", true, std::nullopt},
  };
  for (const auto& test : cases) {
    beginLiveDictation(test.typeFirst);
    if (test.typeFirst) {
      hear("Hello world ");
      typing.click();
    }
    live->closeResult = {test.finalText, {}, "en"};
    live->closeFailure.reset();
    if (test.closeFails) {
      live->closeFailure = std::make_exception_ptr(std::runtime_error("Live session failed"));
    }
    const auto outcome = finish();
    ASSERT_TRUE(outcome.has_value()) << test.name;
    EXPECT_EQ(*outcome, test.expected) << test.name;
    EXPECT_EQ(coordinator->typedOutput(), "") << test.name;
  }
  EXPECT_TRUE(
      logged("Live session finish failed; falling back to file transcription: Live "
             "session failed"));
  EXPECT_TRUE(
      logged("Live final text could not be aligned with the typed prefix; full "
             "transcript saved to history"));
}

TEST_F(LiveFinishTest, ASessionThatNeverOpenedGivesNoLiveResult) {
  const auto outcome = valueOf(
      run<std::optional<LiveFinishOutcome>>([this] { return coordinator->finishLiveSession(); }));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
}

TEST_F(LiveFinishTest, EveryChunkIsFedBeforeTheSessionCloses) {
  beginLiveDictation();
  liveRecorder->sendAudio(5);
  live->closeResult = {"hello", {}, "en"};
  const auto outcome = finish();
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(live->chunksFed, 5);
}

// The live step of processing, delivered.
class LiveDeliveryTest : public LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    keepRecentDictations = true;
    workspace.addApplication({77, "browser", "Browser"});
  }

  // Types "Hello world " into the editor, then stops typing by a click.
  void typeThenClick(const std::string& finalText) {
    beginLiveDictation();
    hear("Hello world ");
    typing.click();
    live->closeResult = {finalText, {}, "en"};
  }

  void clearHistory() {
    auto& context = container->mainContext();
    for (const auto& entry : context.fetchAll()) context.remove(entry);
    context.save();
  }

  // The stored texts without the white space at their ends.
  std::vector<std::string> trimmedHistoryTexts() {
    std::vector<std::string> texts;
    for (const auto& text : historyTexts()) {
      texts.emplace_back(platform::text::trimmingWhitespace(text));
    }
    return texts;
  }

  std::optional<std::string> outcomeText() {
    const auto details = recentDetails(recording->file);
    return details ? details->outcome : std::nullopt;
  }
};

TEST_F(LiveDeliveryTest, TheRestIsPastedIntoTheApplicationTypingWentInto) {
  typeThenClick("Hello world, how are you");
  // The user moved on to another application before the dictation ended.
  workspace.setFrontmost(77);
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(paste.pastes[0], (FakeTranscriptOutput::Paste{"how are you", frontmostPid}));
  EXPECT_EQ(workspace.activationRequests(), (std::vector<std::int32_t>{frontmostPid}));
  EXPECT_EQ(coordinator->lastTranscript(), "Hello world how are you");
  EXPECT_EQ(outcomeText(), "Typed live, rest pasted");
  EXPECT_EQ(sounds.sounds(), (std::vector<DictationSound>{DictationSound::paste}));
  EXPECT_EQ(historyTexts(), (std::vector<std::string>{"Hello world, how are you"}));
  EXPECT_TRUE(
      logged("Typed-partial finish: full=23 chars, pasted remainder=11 into editor, "
             "succeeded=true"));
}

TEST_F(LiveDeliveryTest, WhenThatApplicationCannotComeBackTheRestStaysOnTheClipboard) {
  struct Case {
    const char* name;
    bool quits;
  };
  for (const Case test : {Case{"quit", true}, Case{"refuses the focus", false}}) {
    typeThenClick("Hello world, how are you");
    workspace.setFrontmost(77);
    if (test.quits) {
      workspace.removeApplication(frontmostPid);
    } else {
      workspace.setActivationRefused(true);
    }
    settings.setSaveDictationsToHistory(false);
    const auto delivered = deliver();
    EXPECT_EQ(valueOf(delivered), true) << test.name;
    EXPECT_TRUE(paste.pastes.empty()) << test.name;
    EXPECT_EQ(typing.clipboard, "how are you") << test.name;
    EXPECT_EQ(outcomeText(), "Typed live, rest left on the clipboard") << test.name;
    EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::failed) << test.name;
    // Not everything arrived, so the history keeps the dictation whatever the setting says.
    EXPECT_EQ(historyTexts().size(), 1u) << test.name;
    clearHistory();
    workspace.addApplication({frontmostPid, "editor", "Editor"});
    workspace.setActivationRefused(false);
    workspace.setFrontmost(frontmostPid);
    typing.clipboard.reset();
  }
}

TEST_F(LiveDeliveryTest, ARemainderOfWhiteSpaceIsNotPasted) {
  beginLiveDictation();
  hear("Hello world ");
  live->closeResult = {"Hello world ", {}, "en"};
  recording = stopDictation();
  coordinator->saveRecentDictation(recording->file, frontmostPid, recording->duration);
  const auto finished = run<void>([this] {
    return coordinator->finishTypedPartial(recording->file, "Hello world", " \n ", model(),
                                           recording->duration, "en", frontmostPid);
  });
  EXPECT_TRUE(finished.isFinished());
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_EQ(outcomeText(), "Typed live");
  EXPECT_EQ(sounds.sounds(), (std::vector<DictationSound>{DictationSound::paste}));
  EXPECT_TRUE(logged("Typed-partial finish: full=11 chars, nothing left to paste"));
}

TEST_F(LiveDeliveryTest, TheHistoryKeepsWhatTheEngineHeardUnlessItWasSilence) {
  struct Case {
    std::string fullText;
    std::optional<std::string> engineText;
    std::vector<std::string> history;
  };
  const std::vector<Case> cases = {
      {"Hmm.", std::nullopt, {}},
      {"mhm", std::nullopt, {}},
      {"7", std::nullopt, {"7"}},
      {"a", std::nullopt, {"a"}},
      {"Hello, world.", "hello world", {"hello world"}},
  };
  recording = record();
  for (const auto& test : cases) {
    coordinator->setFinishedEngineText(test.engineText);
    run<void>([this, &test] {
      return coordinator->finishTypedPartial(recording->file, test.fullText, "", model(), 2, "en",
                                             frontmostPid);
    });
    EXPECT_EQ(historyTexts(), test.history) << test.fullText;
    EXPECT_EQ(coordinator->lastTranscript(), test.fullText);
    clearHistory();
  }
}

TEST_F(LiveDeliveryTest, AFailedPasteOfTheRestIsRecordedAndTheDictationKept) {
  typeThenClick("Hello world, how are you");
  paste.outcome = PasteOutcome::notDelivered;
  settings.setSaveDictationsToHistory(false);
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  EXPECT_EQ(outcomeText(), "Typed live, pasting the rest failed");
  EXPECT_EQ(historyTexts().size(), 1u);
  EXPECT_TRUE(sounds.sounds().empty());
}

// The words of a piece the keyboard refused reach the application at the finish, pasted after
// what was typed.
TEST_F(LiveDeliveryTest, WordsThatCouldNotBeTypedArePastedAtTheFinish) {
  beginLiveDictation();
  typing.refusedCharacter = "é";
  hear("Hello world ");
  hear("Hello world café au lait ");
  live->closeResult = {"Hello world café au lait", {}, "en"};
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  EXPECT_EQ(typing.typedText(), "Hello world ");
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(paste.pastes[0].text, "café au lait");
  EXPECT_EQ(outcomeText(), "Typed live, rest pasted");
}

struct StoppedPartwayCase {
  const char* name;
  bool cleans;
  // The text typed and then pasted, which the window holds at the end.
  std::string window;
};

void PrintTo(const StoppedPartwayCase& test, std::ostream* out) { *out << test.name; }

class StoppedPartwayTest : public LiveDeliveryTest,
                           public ::testing::WithParamInterface<StoppedPartwayCase> {};

constexpr const char* kLongPiece = "the quick brown fox jumps over the lazy dog and runs away ";

// The keys of a long piece run out in its third chunk of 20: the two chunks typed count as typed,
// and the finish pastes only the rest, so the window holds the transcript once.
TEST_P(StoppedPartwayTest, APieceTypedInPartIsPastedFromWhereTypingStopped) {
  if (!GetParam().cleans) turnCleanupOff();
  beginLiveDictation();
  hear("hello world ");
  typing.typedBytesAtMost = 40;
  hear(std::string("hello world ") + kLongPiece);
  EXPECT_FALSE(coordinator->liveTypingActive());
  live->closeResult = {std::string("hello world ") + kLongPiece + "for good", {}, "en"};
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(typing.typedText() + paste.pastes[0].text, GetParam().window);
  EXPECT_EQ(outcomeText(), "Typed live, rest pasted");
}

INSTANTIATE_TEST_SUITE_P(
    Cleanup, StoppedPartwayTest,
    ::testing::Values(
        StoppedPartwayCase{"Cleaned", true,
                           "Hello world the quick brown fox jumps over the lazy dog and runs away "
                           "for good"},
        StoppedPartwayCase{"Raw", false,
                           "hello world the quick brown fox jumps over the lazy dog and runs away "
                           "for good"}),
    [](const ::testing::TestParamInfo<StoppedPartwayCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(LiveDeliveryTest, NotTypedTextIsDeliveredTheNormalWay) {
  beginLiveDictation(false);
  live->closeResult = {"good morning", {}, "en"};
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(paste.pastes[0].text, "Good morning");
}

TEST_F(LiveDeliveryTest, WithoutALiveResultTheFileIsTranscribed) {
  live->openFailure = std::make_exception_ptr(std::runtime_error("no live engine"));
  beginLiveDictation();
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), false);
  EXPECT_TRUE(paste.pastes.empty());
}

TEST_F(LiveDeliveryTest, UnalignedTextGoesToTheHistoryOnly) {
  typeThenClick("Goodbye moon, see you");
  settings.setSaveDictationsToHistory(false);
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_EQ(historyTexts(), (std::vector<std::string>{"Goodbye moon, see you"}));
  EXPECT_EQ(coordinator->lastTranscript(), "Goodbye moon, see you");
  EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::failed);
  EXPECT_FALSE(exists(recording->file));
}

TEST_F(LiveDeliveryTest, AHotKeyDictationTypesWhileSpeakingAndEndsWithTheLastWords) {
  settings.setTypeAsYouSpeakEnabled(true);
  send({DictationEvent::start});
  ASSERT_TRUE(coordinator->liveFeedTask().has_value());
  hear("hello world ");
  EXPECT_EQ(typing.typedText(), "Hello world ");
  live->closeResult = {"hello world how are you", {}, "en"};
  after(1);
  send({DictationEvent::stop});
  after(1);

  EXPECT_EQ(typing.typedText(), "Hello world how are you");
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(service->transcribed.empty());
  EXPECT_EQ(historyTexts(), (std::vector<std::string>{"hello world how are you"}));
  EXPECT_EQ(coordinator->lastTranscript(), "Hello world how are you");
  EXPECT_FALSE(coordinator->processingClaim().has_value());
  EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::hidden);
}

// The live session failed at the end after typing: the whole recording is transcribed again.
class BatchFallbackTest : public LiveDeliveryTest {
 protected:
  void typeThenFail(std::string batchText) {
    typeThenClick("");
    live->closeFailure = std::make_exception_ptr(std::runtime_error("Live session failed"));
    service->result = {std::move(batchText), {}, "en"};
  }
};

TEST_F(BatchFallbackTest, TheRestOfTheNewTranscriptIsPastedWithoutADoubledSpace) {
  typeThenFail("Hello world how are you");
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(paste.pastes[0].text, "how are you");
  EXPECT_EQ(coordinator->lastTranscript(), "Hello world how are you");
  EXPECT_EQ(coordinator->finishedEngineText(), "Hello world how are you");
  EXPECT_EQ(historyTexts(), (std::vector<std::string>{"Hello world how are you"}));
}

// Typing stopped inside a piece, and then the session failed: the transcript made again from the
// recording is pasted from where typing stopped.
TEST_F(BatchFallbackTest, APieceTypedInPartIsPastedFromWhereTypingStopped) {
  beginLiveDictation();
  hear("hello world ");
  typing.typedBytesAtMost = 40;
  hear(std::string("hello world ") + kLongPiece);
  live->closeFailure = std::make_exception_ptr(std::runtime_error("Live session failed"));
  service->result = {std::string("hello world ") + kLongPiece + "for good", {}, "en"};
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(typing.typedText() + paste.pastes[0].text,
            "Hello world the quick brown fox jumps over the lazy dog and runs away for good");
}

TEST_F(BatchFallbackTest, AFailedTranscriptionKeepsTheTypedTextAndTheRecording) {
  typeThenFail("");
  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("engine broke"));
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  EXPECT_TRUE(logged("Batch fallback after live typing failed: engine broke"));
  EXPECT_EQ(coordinator->lastTranscript(), "Hello world ");
  EXPECT_EQ(trimmedHistoryTexts(), (std::vector<std::string>{"Hello world"}));
  EXPECT_TRUE(exists(unfinishedFolder() / recording->file.filename()));
  EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::failed);
  EXPECT_EQ(sounds.sounds(), (std::vector<DictationSound>{DictationSound::cancel}));
}

TEST_F(BatchFallbackTest, ATranscriptThatDoesNotContainTheTypedTextGoesToTheHistoryOnly) {
  typeThenFail("Goodbye moon, see you");
  settings.setSaveDictationsToHistory(false);
  const auto delivered = deliver();
  EXPECT_EQ(valueOf(delivered), true);
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(
      logged("Batch text could not be aligned with the live prefix; full transcript "
             "saved to history"));
  EXPECT_EQ(historyTexts(), (std::vector<std::string>{"Goodbye moon, see you"}));
  EXPECT_EQ(coordinator->lastTranscript(), "Goodbye moon, see you");
  EXPECT_TRUE(exists(lastRejected()));
  EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::failed);
}

TEST_F(BatchFallbackTest, CancellationSavesTheTypedTextFirst) {
  typeThenFail("Hello world how are you");
  service->transcriptionGate.emplace();
  std::stop_source cancel;
  const auto delivered = deliver(cancel.get_token());
  EXPECT_FALSE(delivered.isFinished());
  cancel.request_stop();
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_TRUE(endedWith<platform::CancellationError>(delivered));
  EXPECT_EQ(trimmedHistoryTexts(), (std::vector<std::string>{"Hello world"}));
  EXPECT_TRUE(paste.pastes.empty());
}

}  // namespace
}  // namespace sayl::testing
