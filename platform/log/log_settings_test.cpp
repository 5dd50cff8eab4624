#include "platform/log/log_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace platform::log {
namespace {

struct EnvironmentCase {
  std::map<std::string, std::string> environment;
  bool stderrIsTerminal;
  LogSettings expected;
};

TEST(LogSettings, ReadsLevelMirrorAndPrivacyFromTheEnvironment) {
  const EnvironmentCase cases[] = {
      {{}, false, {Level::info, false, false}},
      {{}, true, {Level::info, true, false}},
      {{{"SAYL_LOG_LEVEL", "debug"}}, false, {Level::debug, false, false}},
      {{{"SAYL_LOG_LEVEL", "Notice"}}, false, {Level::notice, false, false}},
      {{{"SAYL_LOG_LEVEL", "error"}}, false, {Level::error, false, false}},
      {{{"SAYL_LOG_LEVEL", "fault"}}, false, {Level::fault, false, false}},
      {{{"SAYL_LOG_LEVEL", "verbose"}}, false, {Level::info, false, false}},
      {{{"SAYL_LOG_STDERR", "1"}}, false, {Level::info, true, false}},
      {{{"SAYL_LOG_STDERR", "0"}}, true, {Level::info, false, false}},
      {{{"SAYL_LOG_PRIVATE", "1"}}, false, {Level::info, false, true}},
      {{{"SAYL_LOG_PRIVATE", "yes"}}, false, {Level::info, false, false}},
  };
  for (const EnvironmentCase& c : cases) {
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    const LogSettings settings = settingsFromEnvironment(lookup, c.stderrIsTerminal);
    EXPECT_EQ(settings, c.expected)
        << ::testing::PrintToString(c.environment) << " terminal=" << c.stderrIsTerminal;
  }
}

TEST(LogSettings, SettingsFromCodeDecideWhichLevelsAreEnabled) {
  const LogSettings saved = logSettings();
  setLogSettings(LogSettings{Level::error, false, true});

  EXPECT_EQ(logSettings(), (LogSettings{Level::error, false, true}));
  EXPECT_FALSE(isLevelEnabled(Level::notice));
  EXPECT_TRUE(isLevelEnabled(Level::error));
  EXPECT_TRUE(isLevelEnabled(Level::fault));

  setLogSettings(saved);
}

}  // namespace
}  // namespace platform::log
