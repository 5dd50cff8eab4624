#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/pasteboard.h"

class QMenu;

namespace sayl {

class SettingsManager;
class UpdaterManager;

// The menu of the menu-bar extra (the tray icon). It is rebuilt each time it is about to be shown,
// so it always reflects the hot key, its switch, the last transcript and the updater.
class MenuBarMenu : public QObject {
  Q_OBJECT

 public:
  // The keys beside the items that have one: the keys the main window answers, so the menu shows
  // what a user can press there instead.
  static constexpr const char* settingsShortcut = "Ctrl+,";
  static constexpr const char* quitShortcut = "Ctrl+Q";

  struct Actions {
    std::function<std::optional<std::string>()> lastTranscript;
    std::function<void()> openMainWindow;
    std::function<void()> openSettings;
    std::function<void()> openWhatsNew;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
  };

  MenuBarMenu(SettingsManager& settings, UpdaterManager& updater,
              platform::desktop::Pasteboard& pasteboard, Actions actions,
              QObject* parent = nullptr);
  ~MenuBarMenu() override;

  QMenu* menu() const { return menu_.get(); }

  // Fills the menu from the current values; runs before every showing.
  void rebuild();

 private:
  SettingsManager& settings_;
  UpdaterManager& updater_;
  platform::desktop::Pasteboard& pasteboard_;
  Actions actions_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace sayl
