#include "platform/log/stderr_sink.h"

#include <gtest/gtest.h>

#include <ctime>

namespace platform::log {
namespace {

TEST(StderrSink, LineCarriesLocalTimeSubsystemCategoryAndLevel) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 16;
  local.tm_hour = 4;
  local.tm_min = 50;
  local.tm_sec = 1;
  local.tm_isdst = -1;
  const auto at =
      std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(123);

  const LogRecord record{Level::notice, "app.sayl.Sayl", "Dictation", "Capture engine armed"};
  EXPECT_EQ(stderrLine(record, at),
            "2026-12-16 04:50:01.123 [app.sayl.Sayl:Dictation] notice: Capture engine armed\n");
}

}  // namespace
}  // namespace platform::log
