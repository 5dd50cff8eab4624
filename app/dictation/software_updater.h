#pragma once

#include <functional>
#include <string>

namespace sayl {

// The software-update machinery the updater manager drives. Observers are called on the thread
// on which the updater changes its state, which must be the main thread.
class SoftwareUpdater {
 public:
  using CanCheckObserver = std::function<void(bool)>;

  virtual ~SoftwareUpdater() = default;

  virtual void start() = 0;
  // False where something else brings the updates (the package manager): then no check can
  // ever start here, and the user interface offers none.
  virtual bool checksByItself() const = 0;
  // Where it does not check by itself: what brings the updates, in the user's words.
  virtual std::string updatesNote() const { return {}; }
  virtual bool canCheckForUpdates() const = 0;
  // Called at once with the current value, then with every new one.
  virtual void observeCanCheckForUpdates(CanCheckObserver observer) = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
  virtual void checkForUpdates() = 0;
};

}  // namespace sayl
