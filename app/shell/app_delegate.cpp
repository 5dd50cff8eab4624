#include "app/shell/app_delegate.h"

#include <QWindow>

namespace sayl {
namespace {

bool canBecomeMain(const QWindow* window) {
  const Qt::WindowType type = window->type();
  return type == Qt::Window || type == Qt::Dialog;
}

bool isSettingsWindow(const QWindow* window) {
  return window->objectName().contains(QStringLiteral("Settings"));
}

}  // namespace

bool AppDelegate::comesBack(const QWindow* window) const {
  // A window the user closed, a dialog answered, a finished onboarding: the toolkit keeps them
  // hidden among the windows, and they are not to come back.
  return window != indicator_ && canBecomeMain(window) && window->isVisible();
}

QList<QWindow*> AppDelegate::reopenOrder(const QList<QWindow*>& windows) const {
  const auto belongsToAnother = [&](const QWindow* window) {
    const QWindow* parent = window->transientParent();
    return parent && windows.contains(parent) && comesBack(parent);
  };
  QList<QWindow*> others;
  QList<QWindow*> settings;
  for (QWindow* window : windows) {
    if (!comesBack(window) || belongsToAnother(window)) continue;
    (isSettingsWindow(window) ? settings : others).append(window);
  }
  // The last one raised ends up in front; a dialog comes right after the window it belongs to,
  // which would cover it otherwise.
  QList<QWindow*> order;
  const auto withDialogs = [&](QWindow* window, const auto& self) -> void {
    order.append(window);
    for (QWindow* dialog : windows) {
      if (dialog->transientParent() == window && comesBack(dialog)) self(dialog, self);
    }
  };
  for (QWindow* window : others + settings) withDialogs(window, withDialogs);
  return order;
}

bool AppDelegate::handleReopen(const QList<QWindow*>& windows) const {
  const QList<QWindow*> order = reopenOrder(windows);
  if (order.isEmpty()) return true;
  for (QWindow* window : order) {
    if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
    window->show();
    window->raise();
    window->requestActivate();
  }
  return false;
}

}  // namespace sayl
