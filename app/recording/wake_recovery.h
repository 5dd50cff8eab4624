#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/wedge_recovery.h"

namespace platform::store {
class UserDefaults;
}

namespace sayl {

// Clears a wedged audio connection by restarting the application: at most one automatic
// relaunch in 90 seconds; a wedge that persists after one asks the user with a modal alert
// instead, so a wedge that a restart cannot clear never becomes a relaunch loop. Every step is
// also appended to a small log file that outlives the process. Main thread.
class WakeRecovery final : public WedgeRecovery {
 public:
  using WallClock = std::chrono::system_clock;

  // How a detached helper process is started: false, with the reason, when it could not be.
  struct SpawnResult {
    bool started = false;
    std::string error;
  };

  struct Environment {
    platform::store::UserDefaults& defaults;
    // "wake-recovery.log", in the user's private temporary folder.
    std::filesystem::path logFile;
    // The executable to start again and this process's id.
    std::filesystem::path executable;
    long processId = 0;
    std::function<WallClock::time_point()> now;
    // Starts `program` with `arguments`, detached: it outlives this process.
    std::function<SpawnResult(const std::string& program, const std::vector<std::string>&)> spawn;
    // Starts the executable directly as a second instance; the reason when that failed.
    std::function<std::optional<std::string>()> reopen;
    // Asks the application to end.
    std::function<void()> terminate;
    // Shows the modal restart alert; true when the user chose "Restart Sayl".
    std::function<bool()> askToRestart;
  };

  static constexpr const char* lastAutoRelaunchKey = "wakeRecovery.lastAutoRelaunch";
  static constexpr std::chrono::seconds relaunchGuard{90};

  explicit WakeRecovery(Environment environment);

  void recoverFromWedge(const std::string& reason, const std::string& diagnostics) override;

  // The restart alert; on "Restart Sayl" it stamps the guard and relaunches.
  void showRestartAlert();
  // Starts the helper that waits for this process to end and starts the executable again, then
  // ends this process; falls back to reopenWithWorkspace when the helper cannot start.
  void relaunchApp();
  // Starts a second instance directly and ends this one; on failure reports and asks the user.
  void reopenWithWorkspace();
  // One line "<ISO 8601 time> <message>" at the end of the log file; never fails the caller.
  void appendWakeRecoveryLog(const std::string& message);

  // The helper's arguments for /bin/sh: the script reads the process id and the executable as
  // positional parameters, so no path ever becomes part of the script's text.
  static std::vector<std::string> relaunchHelperArguments(long processId,
                                                          const std::filesystem::path& executable);

 private:
  std::optional<WallClock::time_point> lastAutoRelaunch() const;
  void stampGuard(WallClock::time_point at);

  Environment environment_;
};

// The environment of the running application: the Qt process and alert, the user's store and
// the log file in `temporaryFolder`.
WakeRecovery::Environment applicationWakeRecoveryEnvironment(
    platform::store::UserDefaults& defaults, const std::filesystem::path& temporaryFolder);

}  // namespace sayl
