#pragma once

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

namespace platform::desktop::testing {

// A panel's tray as far as an application sees it: the status notifier watcher on a session bus,
// which records the item an application registers, and clicks the entries of that item's menu
// as a user's click on the panel would (the menu's Event call). Made and used on one thread,
// which must run its events for the registration to be answered.
class StatusNotifierHost {
 public:
  // Throws std::runtime_error when the bus at `busAddress` cannot be reached or the watcher's
  // name is taken.
  explicit StatusNotifierHost(const QString& busAddress);
  ~StatusNotifierHost();
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  // The bus name of the item an application registered, once one has.
  std::optional<QString> item() const;
  // Clicks the entry of the item's menu labelled `label` (mnemonic marks aside); false when the
  // item has no menu or no such entry.
  bool click(const QString& label);

 private:
  class Watcher;
  QDBusConnection connection_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace platform::desktop::testing
