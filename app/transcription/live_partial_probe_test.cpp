#include "app/transcription/live_partial_probe.h"

#include <gtest/gtest.h>

namespace sayl {
namespace {

TEST(LivePartialProbeTest, EachReportReplacesTheRunsTextAndCounts) {
  LivePartialProbe probe;
  EXPECT_EQ(probe.record("hello"), "hello");
  EXPECT_EQ(probe.record("hello there"), "hello there");
  const auto snapshot = probe.snapshot();
  EXPECT_EQ(snapshot.count, 2u);
  EXPECT_EQ(snapshot.text, "hello there");
}

TEST(LivePartialProbeTest, ARestartKeepsTheCommittedTextInFrontOfTheNewRun) {
  LivePartialProbe probe;
  probe.record("we met at noon.");
  probe.commitSession();
  EXPECT_EQ(probe.snapshot().text, "we met at noon.");
  EXPECT_EQ(probe.record("then we left"), "we met at noon. then we left");
  EXPECT_EQ(probe.joinedWithCommitted("then we left early"), "we met at noon. then we left early");
  EXPECT_EQ(probe.count(), 2u);
}

TEST(LivePartialProbeTest, ALoneCapitalisedWordWaitsInPartialTextOnly) {
  LivePartialProbe probe;
  probe.record("we met");
  probe.commitSession();
  EXPECT_EQ(probe.record("Paris"), "we met");
  EXPECT_EQ(probe.joinedWithCommitted("Paris"), "we met. Paris");
}

}  // namespace
}  // namespace sayl
