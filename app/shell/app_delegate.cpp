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

QList<QWindow*> AppDelegate::reopenOrder(const QList<QWindow*>& windows) const {
  QList<QWindow*> others;
  QList<QWindow*> settings;
  for (QWindow* window : windows) {
    // A window the user closed, a dialog answered, a finished onboarding: the toolkit keeps
    // them hidden among the windows, and they are not to come back.
    if (window == indicator_ || !canBecomeMain(window) || !window->isVisible()) continue;
    (isSettingsWindow(window) ? settings : others).append(window);
  }
  // The last one raised ends up in front.
  return others + settings;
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
