#include "platform/log/journal_sink.h"

#include <gtest/gtest.h>

#include <utility>

namespace platform::log {
namespace {

TEST(JournalSink, LevelsMapToSyslogPriorities) {
  const std::pair<Level, int> cases[] = {
      {Level::debug, 7}, {Level::info, 6}, {Level::notice, 5}, {Level::error, 3}, {Level::fault, 2},
  };
  for (const auto& [level, priority] : cases) {
    EXPECT_EQ(journalPriority(level), priority) << levelName(level);
  }
}

// The journal may or may not run where the tests do; either way sending returns at once and
// leaves the process standing, whatever the message holds.
TEST(JournalSink, SendingReturnsWithOrWithoutAJournal) {
  sendToJournal({Level::notice, "app.sayl.Sayl", "Test", "plain"});
  sendToJournal({Level::error, "app.sayl.Sayl", "Test", "100% %s %n\nsecond line"});
  sendToJournal({Level::debug, "", "", ""});
}

}  // namespace
}  // namespace platform::log
