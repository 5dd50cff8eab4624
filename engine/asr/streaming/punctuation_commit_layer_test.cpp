#include "engine/asr/streaming/punctuation_commit_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"

namespace corvane {
namespace punctuation_commit_layer_test {

using Reason = CommitReason;

struct Seen {
  std::string committed;
  std::string ghost;
  std::string total;
  std::optional<Reason> reason;

  bool operator==(const Seen&) const = default;
};

Seen seen(const CommitLayerUpdate& update) {
  return {update.committedText, update.ghostText, update.totalText, update.lastCommitReason};
}

TEST(PunctuationCommitLayerTest, CommitsUpToTheLastMarkOfATranscript) {
  struct Case {
    const char* transcript;
    Seen expected;
  };
  const Case cases[] = {
      {"Hello world. How are",
       {"Hello world. ", "How are", "Hello world. How are", Reason::punctuation(".")}},
      {"Hello world.How", {"Hello world. ", "How", "Hello world. How", Reason::punctuation(".")}},
      {"One. Two! Three", {"One. Two! ", "Three", "One. Two! Three", Reason::punctuation("!")}},
      {"Done.\n\nNext", {"Done.\n\n", "Next", "Done.\n\nNext", Reason::punctuation(".")}},
      {"Hello world!", {"Hello world! ", "", "Hello world! ", Reason::punctuation("!")}},
      {"no marks here", {"", "no marks here", "no marks here", std::nullopt}},
      {"", {"", "", "", std::nullopt}},
      // A mark written as a base letter and a combining accent is one character.
      {"Cafe\u0301? ok", {"Cafe\u0301? ", "ok", "Cafe\u0301? ok", Reason::punctuation("?")}},
  };
  platform::clock::VirtualClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    PunctuationCommitLayer layer(clock);
    std::vector<Seen> notified;
    layer.setUpdateCallback(
        [&notified](const CommitLayerUpdate& u) { notified.push_back(seen(u)); });
    EXPECT_EQ(seen(layer.processTranscript(c.transcript)), c.expected);
    EXPECT_EQ(notified, std::vector<Seen>{c.expected});
  }
}

TEST(PunctuationCommitLayerTest, CommitsTheGhostTextOnRequestWithASpaceOnlyWhereNeeded) {
  platform::clock::VirtualClock clock;
  PunctuationCommitLayer layer(clock);
  layer.processTranscript("Hello. foo");
  EXPECT_EQ(seen(layer.forceCommit()),
            (Seen{"Hello. foo", "", "Hello. foo", Reason::manualCommit()}));
  EXPECT_EQ(layer.processTranscript("bar").totalText, "Hello. foobar");
  EXPECT_EQ(layer.forceCommit().committedText, "Hello. foo bar");
  EXPECT_EQ(seen(layer.commitEndOfUtterance()),
            (Seen{"Hello. foo bar", "", "Hello. foo bar", Reason::endOfUtterance()}));
  std::vector<Seen> notified;
  layer.setUpdateCallback([&notified](const CommitLayerUpdate& u) { notified.push_back(seen(u)); });
  layer.reset();
  EXPECT_EQ(notified, (std::vector<Seen>{{"", "", "", std::nullopt}}));
}

TEST(PunctuationCommitLayerTest, APauseCommitsTheLastTranscriptsGhostTextOnlyWhenAskedTo) {
  for (const bool commitOnTimeout : {true, false}) {
    SCOPED_TRACE(commitOnTimeout);
    platform::clock::VirtualClock clock;
    PunctuationCommitLayer layer(clock, 1.0, {".", "!", "?"}, commitOnTimeout);
    std::vector<Seen> notified;
    layer.setUpdateCallback(
        [&notified](const CommitLayerUpdate& u) { notified.push_back(seen(u)); });
    layer.processTranscript("first");
    clock.advance(platform::clock::seconds(0.9));
    // A new transcript replaces the timer of the one before it.
    layer.processTranscript("first words");
    clock.advance(platform::clock::seconds(0.9));
    EXPECT_EQ(notified.size(), 2u);
    clock.advance(platform::clock::seconds(0.2));
    if (commitOnTimeout) {
      ASSERT_EQ(notified.size(), 3u);
      EXPECT_EQ(notified.back(),
                (Seen{"first words", "", "first words", Reason::debounceTimeout()}));
    } else {
      EXPECT_EQ(notified.size(), 2u);
    }
    // An empty transcript arms a timer that commits nothing and tells nobody.
    layer.processTranscript("");
    const std::size_t before = notified.size();
    clock.advance(platform::clock::seconds(5));
    EXPECT_EQ(notified.size(), before);
  }
}

TEST(PunctuationCommitLayerTest, ACommitOrAMarkDisarmsThePause) {
  platform::clock::VirtualClock clock;
  PunctuationCommitLayer layer(clock, 1.0, {"."}, true);
  layer.processTranscript("tail");
  layer.processTranscript("done. tail");
  clock.advance(platform::clock::seconds(2));
  EXPECT_EQ(layer.processTranscript("tail").committedText, "done. ");
  layer.forceCommit();
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

}  // namespace punctuation_commit_layer_test
}  // namespace corvane
