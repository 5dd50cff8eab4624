#pragma once

#include <QList>

class QWindow;

namespace sayl {

// What happens when the user opens the running application again (its launcher or the single-
// instance request): the windows it has open are brought back, an open settings window on top.
// Hidden windows (closed, answered or finished) stay hidden.
class AppDelegate {
 public:
  // `indicator` is the recording indicator's window, never brought forward here.
  explicit AppDelegate(const QWindow* indicator = nullptr) : indicator_(indicator) {}

  void setIndicatorWindow(const QWindow* indicator) { indicator_ = indicator; }

  // Restores and raises the application's open windows among `windows` (in the order given,
  // settings windows last so they end up in front, each dialog right after the window it
  // belongs to) and activates the application. True when there was no such window, so the
  // caller opens its main window by default.
  bool handleReopen(const QList<QWindow*>& windows) const;

  // The windows the reopen brings back, in the order it handles them.
  QList<QWindow*> reopenOrder(const QList<QWindow*>& windows) const;

 private:
  // Whether `window` is one the reopen brings back: shown, and neither the indicator nor a
  // popup or tool window.
  bool comesBack(const QWindow* window) const;

  const QWindow* indicator_;
};

}  // namespace sayl
