#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictation/testing/live_fixture.h"
#include "platform/log/log_level.h"
#include "platform/log/log_record.h"

namespace sayl::testing {
namespace {

class LiveTypingTest : public LiveFixture {
 protected:
  void afterFlush() { after(1.35); }
};

TEST_F(LiveTypingTest, TypesCleanedTextAtWordAndClauseBoundariesAndFlushesTheTail) {
  beginLiveDictation();
  hear("hello");
  EXPECT_TRUE(typing.typed.empty());
  hear("hello wor");
  EXPECT_EQ(typing.typed, (std::vector<std::string>{"Hello "}));
  EXPECT_EQ(coordinator->processedRawPrefix(), "hello ");
  hear("hello world. How");
  EXPECT_EQ(typing.typed, (std::vector<std::string>{"Hello ", "world. "}));
  EXPECT_TRUE(coordinator->liveTypingAtSentenceBreak());

  after(1.3);
  EXPECT_EQ(typing.typed.size(), 2u);
  after(0.05);
  EXPECT_EQ(typing.typedText(), "Hello world. How");
  EXPECT_EQ(coordinator->typedOutput(), "Hello world. How");
  EXPECT_EQ(coordinator->processedRawPrefix(), "hello world. How");
}

// A piece the keyboard refuses (a character off the layout) is not counted as typed: typing stops
// there and its words wait for the finish, which pastes them. Nothing is lost, so the log tells of
// it once, as a notice.
TEST_F(LiveTypingTest, APieceThatCannotBeTypedIsNotCountedAsTyped) {
  for (const bool cleans : {true, false}) {
    if (!cleans) turnCleanupOff();
    beginLiveDictation();
    typing.typed.clear();
    typing.refusedCharacter = "é";
    hear("hello wor");
    const std::string typedBefore = coordinator->typedOutput();
    const std::string consumedBefore = coordinator->processedRawPrefix();
    ASSERT_FALSE(typedBefore.empty());
    const std::size_t linesBefore = logs.records().size();
    hear("hello world café au lait ");
    EXPECT_EQ(coordinator->typedOutput(), typedBefore) << cleans;
    EXPECT_EQ(coordinator->processedRawPrefix(), consumedBefore) << cleans;
    EXPECT_EQ(typing.typedText(), typedBefore) << cleans;
    EXPECT_FALSE(coordinator->liveTypingActive()) << cleans;
    EXPECT_EQ(coordinator->liveTranscript(), "hello world café au lait ") << cleans;
    hear("hello world café au lait and more ");
    EXPECT_EQ(typing.typedText(), typedBefore) << cleans;
    const std::vector<platform::log::LogRecord> records = logs.records();
    std::vector<platform::log::LogRecord> told;
    for (std::size_t i = linesBefore; i < records.size(); ++i) {
      EXPECT_LT(records[i].level, platform::log::Level::error) << records[i].message;
      if (records[i].message.starts_with("Live typing could not type a piece")) {
        told.push_back(records[i]);
      }
    }
    ASSERT_EQ(told.size(), 1u) << cleans;
    EXPECT_EQ(told.front().level, platform::log::Level::notice);
    EXPECT_TRUE(told.front().message.ends_with("the rest of the dictation is pasted at the end"));
    coordinator->discardLiveSession();
    valueOf(stop());
  }
}

TEST_F(LiveTypingTest, ANewPartialPostponesTheTailFlush) {
  beginLiveDictation();
  hear("hel");
  after(1.0);
  hear("hello");
  after(1.0);
  EXPECT_TRUE(typing.typed.empty());
  after(0.35);
  EXPECT_EQ(typing.typedText(), "Hello");
}

TEST_F(LiveTypingTest, AWordSplitByTheFlushGoesOnRaw) {
  beginLiveDictation();
  hear("extra");
  afterFlush();
  EXPECT_EQ(typing.typedText(), "Extra");
  hear("extraordinary effort ");
  EXPECT_EQ(typing.typed, (std::vector<std::string>{"Extra", "ordinary", " effort "}));
  EXPECT_FALSE(coordinator->liveTypingAtSentenceBreak());
}

TEST_F(LiveTypingTest, AWordWhoseFlushedStartCleanupRemovedIsTypedWhole) {
  struct Case {
    std::vector<std::string> heard;  // the last one follows a tail flush of the one before
    std::string typed;
  };
  const std::vector<Case> cases = {
      {{"um", "umbrella stand "}, "Umbrella stand "},
      {{"I said ", "I said um", "I said umbrella stand "}, "I said umbrella stand "},
  };
  for (const auto& test : cases) {
    beginLiveDictation();
    typing.typed.clear();
    for (std::size_t index = 0; index + 1 < test.heard.size(); ++index) hear(test.heard[index]);
    afterFlush();
    hear(test.heard.back());
    EXPECT_EQ(typing.typedText(), test.typed) << test.heard.back();
    coordinator->discardLiveSession();
    valueOf(stop());
  }
}

TEST_F(LiveTypingTest, ASentenceEndInsideAContinuedWordStartsTheNextSentence) {
  beginLiveDictation();
  hear("wor");
  afterFlush();
  hear("world. how are");
  EXPECT_EQ(typing.typedText(), "World. How ");
  EXPECT_FALSE(coordinator->liveTypingAtSentenceBreak());
}

TEST_F(LiveTypingTest, NothingVisibleBeforeASegmentDropsItsLeadingSpace) {
  beginLiveDictation();
  hear(" hello world ");
  EXPECT_EQ(typing.typedText(), "Hello world ");

  coordinator->discardLiveSession();
  valueOf(stop());
  typing.typed.clear();
  turnCleanupOff();
  beginLiveDictation();
  hear(" hello");
  EXPECT_EQ(typing.typedText(), "hello");
}

TEST_F(LiveTypingTest, ASegmentCleanupRemovesDropsTheNextLeadingComma) {
  beginLiveDictation();
  hear("um ");
  EXPECT_TRUE(typing.typed.empty());
  EXPECT_TRUE(coordinator->liveTypingPendingOrphanStrip());
  hear("um , and then ");
  EXPECT_EQ(typing.typedText(), "And then ");
  EXPECT_FALSE(coordinator->liveTypingPendingOrphanStrip());
}

TEST_F(LiveTypingTest, WithoutCleanupEveryExtensionIsTypedRawAtOnce) {
  turnCleanupOff();
  beginLiveDictation();
  EXPECT_FALSE(coordinator->liveTypingCleansSegments());
  hear("hello wor");
  hear("hello world um");
  EXPECT_EQ(typing.typed, (std::vector<std::string>{"hello wor", "ld um"}));
  EXPECT_FALSE(coordinator->liveTailFlushTask().has_value());
}

TEST_F(LiveTypingTest, ARewriteOfTypedWordsPausesTypingUntilTheTextExtendsItAgain) {
  beginLiveDictation();
  hear("hello world ");
  hear("jello world more ");
  hear("yellow world more ");
  EXPECT_EQ(logCount("Live update no longer extends the typed text (update=17 chars, "
                     "consumed=12); typing paused"),
            1);
  EXPECT_EQ(typing.typedText(), "Hello world ");
  hear("hello world more ");
  EXPECT_EQ(typing.typedText(), "Hello world more ");
}

TEST_F(LiveTypingTest, AnotherApplicationInFrontStopsTypingAtTheNextUpdate) {
  workspace.addApplication({77, "browser", "Browser"});
  beginLiveDictation();
  hear("hello world ");
  workspace.setFrontmost(77);
  after(2);
  hear("hello world again ");
  EXPECT_FALSE(coordinator->liveTypingActive());
  EXPECT_EQ(coordinator->liveTranscript(), "hello world again ");
  EXPECT_EQ(typing.typedText(), "Hello world ");
  EXPECT_TRUE(
      logged("Frontmost app changed during type-as-you-speak (target=editor, "
             "now=browser, at +2.00s, typed=12 chars, last keystrokes 2.00s ago); "
             "falling back to paste for the remainder"));
  hear("hello world again and again ");
  EXPECT_EQ(coordinator->liveTranscript(), "hello world again and again ");
}

TEST_F(LiveTypingTest, AClickStopsTypingAtOnce) {
  beginLiveDictation();
  hear("hello world ");
  hear("hello world how");
  typing.click();
  EXPECT_FALSE(coordinator->liveTypingActive());
  EXPECT_TRUE(coordinator->liveTypingInterrupted());
  EXPECT_FALSE(coordinator->liveTypingClickMonitor());
  ASSERT_TRUE(coordinator->liveTailFlushTask().has_value());
  EXPECT_TRUE(coordinator->liveTailFlushTask()->isCancelled());
  EXPECT_EQ(coordinator->liveTranscript(), "hello world ");
  EXPECT_TRUE(
      logged("Click during type-as-you-speak (frontmost=editor, at +0.00s, typed=12 "
             "chars, typingStarted=true); falling back to paste for the remainder"));
  afterFlush();
  hear("hello world how are you");
  EXPECT_EQ(typing.typedText(), "Hello world ");
  EXPECT_EQ(coordinator->liveTranscript(), "hello world how are you");
}

TEST_F(LiveTypingTest, HoldingTheShortcutModifierWarnsAndStillTypes) {
  beginLiveDictation();
  typing.shortcutHeld = true;
  hear("hello world ");
  EXPECT_EQ(typing.typedText(), "Hello world ");
  EXPECT_TRUE(
      logged("Typed 12 chars while Ctrl was held (frontmost=editor); they may not "
             "have landed"));
  EXPECT_EQ(coordinator->lastLiveTypeAt(), clock.now());
}

}  // namespace
}  // namespace sayl::testing
