#include "platform/log/log_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/decimal_comma_locale.h"

namespace platform::log {
namespace {

struct FormatCase {
  std::string format;
  std::vector<LogArgument> arguments;
  std::string redacted;  // private logging off
  std::string revealed;  // private logging on
};

std::vector<FormatCase> formatCases() {
  constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
  constexpr auto kUInt64Max = std::numeric_limits<std::uint64_t>::max();
  const char* const kNull = nullptr;
  return {
      {"plain text", {}, "plain text", "plain text"},
      {"100%% done", {}, "100% done", "100% done"},
      {"%d items", {42}, "42 items", "42 items"},
      {"%ld %lld %lu %llu %u",
       {-7L, kInt64Min, 7UL, kUInt64Max, 3U},
       "-7 -9223372036854775808 7 18446744073709551615 3",
       "-7 -9223372036854775808 7 18446744073709551615 3"},
      {"<0x%02X> %02x %x", {10, 255, 4096}, "<0x0A> ff 1000", "<0x0A> ff 1000"},
      {"%f %.2f %.1f", {1.5, 3.14159, 3}, "1.500000 3.14 3.0", "1.500000 3.14 3.0"},
      {"%8.2f ms / %6.0f runs %5.2f%%",
       {12.5, 40.0, 9.25},
       "   12.50 ms /     40 runs  9.25%",
       "   12.50 ms /     40 runs  9.25%"},
      {"%-5d|%*d|%*d|", {42, 3, 7, -3, 8}, "42   |  7|8  |", "42   |  7|8  |"},
      {"%0200d", {5}, std::string(199, '0') + "5", std::string(199, '0') + "5"},
      {"%s", {"secret"}, "<private>", "secret"},
      {"%@", {"object"}, "<private>", "object"},
      {"%@ and %@", {5, true}, "<private> and <private>", "5 and true"},
      {"%{public}s and %{public}@", {"model", "format"}, "model and format", "model and format"},
      {"%{private}d", {7}, "<private>", "7"},
      {"%{bool}d %{bool}d", {true, 0}, "true false", "true false"},
      {"%{public,bool}d %{ private, bool }d", {1, true}, "true <private>", "true true"},
      {"%{public}.2s|%{public}5s|%{public}-5s|",
       {"h\xC3\xA9llo", "ab", "cd"},
       "h|   ab|cd   |",
       "h|   ab|cd   |"},
      {"%{public}s", {kNull}, "(null)", "(null)"},
      {"Transcript \"%{private}s\" looks like a silence hallucination; nothing to paste",
       {"thank you"},
       "Transcript \"<private>\" looks like a silence hallucination; nothing to paste",
       "Transcript \"thank you\" looks like a silence hallucination; nothing to paste"},
      {"%.1f s: %@",
       {2.0, "input device changed"},
       "2.0 s: <private>",
       "2.0 s: input device changed"},
      {"%{public}s did not return within %llds",
       {"startRecording", 10LL},
       "startRecording did not return within 10s",
       "startRecording did not return within 10s"},
      {"Frontmost app changed (target=%{public}s, now=%{public}s, at +%.*fs, typed=%ld chars, "
       "last keystrokes %.*fs ago)",
       {"org.example.editor", "unknown", 2, 1.234, 12L, 2, -1.0},
       "Frontmost app changed (target=org.example.editor, now=unknown, at +1.23s, typed=12 chars, "
       "last keystrokes -1.00s ago)",
       "Frontmost app changed (target=org.example.editor, now=unknown, at +1.23s, typed=12 chars, "
       "last keystrokes -1.00s ago)"},
      {"Speech gate: accepted=%{bool}d max=%.*f active=%.*fs chunks=%ld/%ld strict=%{public}s",
       {false, 3, 0.5, 2, 0.512, 2L, 9L, "none"},
       "Speech gate: accepted=false max=0.500 active=0.51s chunks=2/9 strict=none",
       "Speech gate: accepted=false max=0.500 active=0.51s chunks=2/9 strict=none"},
      // Mismatches: a missing argument, or one the conversion cannot print.
      {"%d and %s", {5}, "5 and <?>", "5 and <?>"},
      {"%d|%s|%{bool}d|%f|%{private}d",
       {"text", 5, "x", "y", "z"},
       "<?>|<?>|<?>|<?>|<?>",
       "<?>|<?>|<?>|<?>|<?>"},
      {"%d", {2.5}, "<?>", "<?>"},
      {"%.*f", {2.5}, "<?>", "<?>"},
      {"%.*f then %d", {2, 1.0}, "1.00 then <?>", "1.00 then <?>"},
      // Unknown or incomplete conversions are copied through and take no argument.
      {"%k %n %p then %d", {3}, "%k %n %p then 3", "%k %n %p then 3"},
      {"50%", {}, "50%", "50%"},
      {"%{public s %d", {4}, "%{public s 4", "%{public s 4"},
      {"%{public}", {"x"}, "%{public}", "%{public}"},
  };
}

TEST(LogFormat, RendersEachFormatWithPrivateLoggingOffAndOn) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatLogMessage(c.format, c.arguments, Redaction::redactPrivate), c.redacted);
    EXPECT_EQ(formatLogMessage(c.format, c.arguments, Redaction::revealPrivate), c.revealed);
  }
}

// Log lines are read by machines too: the application's adopted locale must not reach them.
TEST(LogFormat, RendersAlikeUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatLogMessage(c.format, c.arguments, Redaction::revealPrivate), c.revealed);
  }
}

TEST(LogFormat, HugeFieldSizesAreBounded) {
  const std::vector<LogArgument> arguments{1'000'000'000, 1.0};
  const std::string message = formatLogMessage("%.*f", arguments, Redaction::revealPrivate);
  EXPECT_LT(message.size(), 2000u);
  EXPECT_EQ(message.substr(0, 4), "1.00");

  const std::string wide =
      formatLogMessage("%999999999999d", std::vector<LogArgument>{1}, Redaction::revealPrivate);
  EXPECT_LT(wide.size(), 2000u);
  EXPECT_EQ(wide.back(), '1');
}

}  // namespace
}  // namespace platform::log
