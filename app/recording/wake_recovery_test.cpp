#include "app/recording/wake_recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/helper_process.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using WallClock = WakeRecovery::WallClock;

// 2026-03-01T07:42:10Z
const WallClock::time_point kNow = WallClock::from_time_t(1772350930);

class WakeRecoveryTest : public ::testing::Test {
 protected:
  WakeRecovery::Environment environment() {
    return WakeRecovery::Environment{
        .defaults = defaults,
        .logFile = folder.path() / "wake-recovery.log",
        .executable = "/opt/Sayl Apps/sayl",
        .processId = 4242,
        .now = [this] { return now; },
        .spawn =
            [this](const std::string& program, const std::vector<std::string>& arguments) {
              spawned.push_back(program);
              spawnedArguments = arguments;
              return WakeRecovery::SpawnResult{spawnWorks, spawnWorks ? "" : "no shell"};
            },
        .reopen = [this]() -> std::optional<std::string> {
          ++reopens;
          if (reopenWorks) return std::nullopt;
          return "cannot start";
        },
        .terminate = [this] { ++terminations; },
        .askToRestart =
            [this] {
              ++alerts;
              return userRestarts;
            },
    };
  }

  void storeGuard(WallClock::time_point at) {
    defaults.set(WakeRecovery::lastAutoRelaunchKey,
                 std::chrono::duration<double>(at.time_since_epoch()).count());
  }

  std::optional<double> storedGuard() const {
    const auto value = defaults.object(WakeRecovery::lastAutoRelaunchKey);
    if (!value) return std::nullopt;
    return std::get<double>(value->storage);
  }

  std::vector<std::string> logLines() const {
    std::ifstream in(folder.path() / "wake-recovery.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults{folder.path() / "defaults.json"};
  platform::log::ScopedCaptureSink logs;
  WallClock::time_point now = kNow;
  bool spawnWorks = true;
  bool reopenWorks = true;
  bool userRestarts = false;
  std::vector<std::string> spawned;
  std::vector<std::string> spawnedArguments;
  int reopens = 0;
  int terminations = 0;
  int alerts = 0;
};

struct GuardCase {
  const char* name;
  // Age of the stored guard; none when nothing is stored.
  std::optional<std::chrono::seconds> guardAge;
  bool relaunches;
};

// Names the case in test output.
void PrintTo(const GuardCase& testCase, std::ostream* out) { *out << testCase.name; }

class WakeRecoveryGuardTest : public WakeRecoveryTest,
                              public ::testing::WithParamInterface<GuardCase> {};

TEST_P(WakeRecoveryGuardTest, RelaunchesAtMostOnceIn90Seconds) {
  if (GetParam().guardAge) storeGuard(kNow - *GetParam().guardAge);
  const auto guardBefore = storedGuard();
  WakeRecovery recovery(environment());

  recovery.recoverFromWedge("audio-input-unavailable-after-wake", "defaultDevice=nil");

  const auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "2026-03-01T07:42:10Z wedge-diag defaultDevice=nil");
  if (GetParam().relaunches) {
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(spawned, std::vector<std::string>{"/bin/sh"});
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(storedGuard(), 1772350930.0);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "2026-03-01T07:42:10Z wedge-diag defaultDevice=nil",
                  "2026-03-01T07:42:10Z auto-relaunch reason=audio-input-unavailable-after-wake",
                  "2026-03-01T07:42:10Z relaunch-helper-spawned pid=4242"}));
  } else {
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(spawned.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(storedGuard(), guardBefore) << "\"Later\" leaves the guard as it was";
    EXPECT_EQ(lines.back(),
              "2026-03-01T07:42:10Z wedge-persists-after-relaunch "
              "reason=audio-input-unavailable-after-wake");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeRecoveryGuardTest,
                         ::testing::Values(GuardCase{"NothingStored", std::nullopt, true},
                                           GuardCase{"EightyNineSecondsAgo", 89s, false},
                                           GuardCase{"NinetySecondsAgo", 90s, true},
                                           GuardCase{"InTheFuture", -30s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WakeRecoveryTest, AStoredValueThatIsNoDateCountsAsNoRelaunch) {
  // Text, and numbers of seconds past either end of the clock (2262 and 1677).
  const platform::store::DefaultsValue stored[] = {
      platform::store::DefaultsValue("yesterday"), platform::store::DefaultsValue(1e10),
      platform::store::DefaultsValue(-1e10), platform::store::DefaultsValue(1e300)};
  for (const auto& value : stored) {
    defaults.set(WakeRecovery::lastAutoRelaunchKey, value);
    alerts = 0;
    terminations = 0;
    WakeRecovery recovery(environment());

    recovery.recoverFromWedge("capture-delivered-no-audio", "x");

    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(terminations, 1);
  }
}

TEST_F(WakeRecoveryTest, RestartChosenInTheAlertStampsTheGuardAndRelaunches) {
  storeGuard(kNow - 10s);
  userRestarts = true;
  WakeRecovery recovery(environment());

  recovery.recoverFromWedge("capture-delivered-no-audio", "x");

  EXPECT_EQ(alerts, 1);
  EXPECT_EQ(storedGuard(), 1772350930.0);
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_EQ(terminations, 1);
}

TEST_F(WakeRecoveryTest, HelperFailureFallsBackToReopeningAndThenToTheAlert) {
  spawnWorks = false;
  reopenWorks = false;
  WakeRecovery recovery(environment());

  recovery.recoverFromWedge("audio-input-unavailable-on-record", "x");

  EXPECT_EQ(reopens, 1);
  EXPECT_EQ(alerts, 1);
  EXPECT_EQ(terminations, 0);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "2026-03-01T07:42:10Z relaunch-helper-failed no shell");
  EXPECT_EQ(lines[3], "2026-03-01T07:42:10Z relaunch-failed cannot start");
  bool logged = false;
  for (const auto& record : logs.records())
    logged |= record.message == "Relaunch helper failed to spawn: no shell";
  EXPECT_TRUE(logged);
}

TEST_F(WakeRecoveryTest, ReopenThatWorksEndsThisProcess) {
  spawnWorks = false;
  WakeRecovery recovery(environment());

  recovery.relaunchApp();

  EXPECT_EQ(reopens, 1);
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(alerts, 0);
}

TEST_F(WakeRecoveryTest, LogIsCreatedPrivateThenAppendedTo) {
  WakeRecovery recovery(environment());

  recovery.appendWakeRecoveryLog("first");
  now += 1s;
  recovery.appendWakeRecoveryLog("second");

  EXPECT_EQ(logLines(), (std::vector<std::string>{"2026-03-01T07:42:10Z first",
                                                  "2026-03-01T07:42:11Z second"}));
  EXPECT_EQ(fs::status(folder.path() / "wake-recovery.log").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WakeRecoveryTest, UnwritableLogDropsTheLineQuietly) {
  auto broken = environment();
  broken.logFile = folder.path() / "missing" / "wake-recovery.log";
  WakeRecovery recovery(std::move(broken));

  recovery.recoverFromWedge("capture-delivered-no-audio", "x");

  EXPECT_EQ(terminations, 1);
}

TEST(RelaunchHelper, ArgumentsCarryTheProcessAndExecutableOutsideTheScript) {
  const auto arguments = WakeRecovery::relaunchHelperArguments(4242, "/opt/Sayl Apps/$(reboot)");

  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[0], "-c");
  EXPECT_EQ(arguments[2], "sayl-relaunch");
  EXPECT_EQ(arguments[3], "4242");
  EXPECT_EQ(arguments[4], "/opt/Sayl Apps/$(reboot)");
  EXPECT_EQ(arguments[1].find("Sayl Apps"), std::string::npos);
}

// The real helper under /bin/sh: it waits for the old process to end, then starts an
// executable whose path has spaces and shell syntax in it.
TEST(RelaunchHelper, WaitsForTheOldProcessThenStartsTheExecutable) {
  platform::testing::TemporaryFolder folder;
  const fs::path odd = folder.path() / "Sayl Apps $(touch injected)";
  fs::create_directories(odd);
  const fs::path executable = odd / "sayl";
  const fs::path started = folder.path() / "started";
  std::ofstream(executable) << "#!/bin/sh\ntouch '" << started.string() << "'\n";
  fs::permissions(executable, fs::perms::owner_all);

  const pid_t oldProcess = platform::testing::forkTiedChild();
  ASSERT_GE(oldProcess, 0);
  if (oldProcess == 0) {
    ::pause();
    ::_exit(0);
  }

  std::vector<std::string> command{"/bin/sh"};
  for (const auto& argument : WakeRecovery::relaunchHelperArguments(oldProcess, executable)) {
    command.push_back(argument);
  }
  const pid_t helper = platform::testing::startHelper(
      {.arguments = command, .environment = platform::testing::environmentWith({})});

  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(started)) << "still waiting for the old process";

  ::kill(oldProcess, SIGKILL);
  ::waitpid(oldProcess, nullptr, 0);
  int status = 0;
  ::waitpid(helper, &status, 0);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(started));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  EXPECT_FALSE(fs::exists(odd.parent_path() / "injected"));
}

}  // namespace
}  // namespace sayl
