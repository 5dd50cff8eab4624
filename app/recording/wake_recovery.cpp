#include "app/recording/wake_recovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string_view>
#include <utility>

#include "platform/clock/clock.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::store::DefaultsValue;

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "WakeRecovery");
  return instance;
}

// Waits up to about 10 s for the old process to end, then starts the executable in its place.
constexpr std::string_view kRelaunchScript =
    "n=0; while kill -0 \"$1\" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n+1)); done; "
    "exec \"$2\"";

// Internet date-time in UTC, to the second: 2026-03-01T07:42:10Z.
std::string iso8601(WakeRecovery::WallClock::time_point at) {
  const std::time_t seconds = WakeRecovery::WallClock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double secondsSince1970(WakeRecovery::WallClock::time_point at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

}  // namespace

WakeRecovery::WakeRecovery(Environment environment) : environment_(std::move(environment)) {}

void WakeRecovery::recoverFromWedge(const std::string& reason, const std::string& diagnostics) {
  appendWakeRecoveryLog("wedge-diag " + diagnostics);
  const auto now = environment_.now();
  const auto last = lastAutoRelaunch();
  // A guard in the future counts as recent: the clock was set back, not the relaunch forward.
  if (last && now - *last < relaunchGuard) {
    logger().error(
        "Wedge persists after a recent auto-relaunch (%{public}s); prompting instead of looping",
        reason);
    appendWakeRecoveryLog("wedge-persists-after-relaunch reason=" + reason);
    showRestartAlert();
    return;
  }
  stampGuard(now);
  logger().notice("Auto-relaunching to clear wedged connections (%{public}s)", reason);
  appendWakeRecoveryLog("auto-relaunch reason=" + reason);
  relaunchApp();
}

void WakeRecovery::showRestartAlert() {
  if (!environment_.askToRestart()) return;
  stampGuard(environment_.now());
  relaunchApp();
}

void WakeRecovery::relaunchApp() {
  const auto spawned = environment_.spawn(
      "/bin/sh", relaunchHelperArguments(environment_.processId, environment_.executable));
  if (spawned.started) {
    appendWakeRecoveryLog("relaunch-helper-spawned pid=" + std::to_string(environment_.processId));
    environment_.terminate();
    return;
  }
  logger().error("Relaunch helper failed to spawn: %{public}s", spawned.error);
  appendWakeRecoveryLog("relaunch-helper-failed " + spawned.error);
  reopenWithWorkspace();
}

void WakeRecovery::reopenWithWorkspace() {
  if (const auto error = environment_.reopen()) {
    logger().error("Relaunch failed: %{public}s", *error);
    appendWakeRecoveryLog("relaunch-failed " + *error);
    showRestartAlert();
    return;
  }
  environment_.terminate();
}

void WakeRecovery::appendWakeRecoveryLog(const std::string& message) {
  const std::string line = iso8601(environment_.now()) + " " + message + "\n";
  // Appended and never truncated; created private to the user, never through a symbolic link.
  const int fd = ::open(environment_.logFile.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A short or failed write drops the line; the recovery goes on regardless.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<std::string> WakeRecovery::relaunchHelperArguments(
    long processId, const std::filesystem::path& executable) {
  return {"-c", std::string(kRelaunchScript), "sayl-relaunch", std::to_string(processId),
          executable.string()};
}

std::optional<WakeRecovery::WallClock::time_point> WakeRecovery::lastAutoRelaunch() const {
  const auto stored = environment_.defaults.object(lastAutoRelaunchKey);
  if (!stored) return std::nullopt;
  // Stored as seconds since 1970 within the clock's range; anything else is no date.
  const double* seconds = std::get_if<double>(&stored->storage);
  if (seconds == nullptr) return std::nullopt;
  const auto sinceEpoch = platform::clock::durationFromSeconds<WallClock::duration>(*seconds);
  if (!sinceEpoch) return std::nullopt;
  return WallClock::time_point(*sinceEpoch);
}

void WakeRecovery::stampGuard(WallClock::time_point at) {
  environment_.defaults.set(lastAutoRelaunchKey, DefaultsValue(secondsSince1970(at)));
}

}  // namespace sayl
