#include "app/shell/menu_bar_menu.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>

#include "app/dictation/updater_manager.h"
#include "app/settings/settings_manager.h"
#include "app/shell/status_area_icon.h"

namespace sayl {
namespace {

QKeySequence shortcutOf(const char* portable) {
  return QKeySequence::fromString(QString::fromLatin1(portable), QKeySequence::PortableText);
}

}  // namespace

MenuBarMenu::MenuBarMenu(SettingsManager& settings, UpdaterManager& updater,
                         platform::desktop::Pasteboard& pasteboard, Actions actions,
                         QObject* parent)
    : QObject(parent),
      settings_(settings),
      updater_(updater),
      pasteboard_(pasteboard),
      actions_(std::move(actions)),
      menu_(std::make_unique<QMenu>()) {
  connect(menu_.get(), &QMenu::aboutToShow, this, &MenuBarMenu::rebuild);
  rebuild();
}

MenuBarMenu::~MenuBarMenu() = default;

void MenuBarMenu::rebuild() {
  menu_->clear();

  QAction* hotkey = menu_->addAction(QStringLiteral("Hotkey: ") +
                                     QString::fromStdString(settings_.hotkey().displayString()));
  hotkey->setEnabled(false);

  QAction* enabled = menu_->addAction(QStringLiteral("Enable Dictation Hotkey"));
  enabled->setCheckable(true);
  enabled->setChecked(settings_.hotkeyEnabled());
  connect(enabled, &QAction::toggled, this,
          [this](bool checked) { settings_.setHotkeyEnabled(checked); });

  // The transcript is taken now, so the item copies what the menu showed it for.
  if (std::optional<std::string> transcript =
          actions_.lastTranscript ? actions_.lastTranscript() : std::nullopt) {
    QAction* copy = menu_->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
                                     QStringLiteral("Copy Last Transcript"));
    connect(copy, &QAction::triggered, this, [this, text = *transcript] {
      pasteboard_.clearContents();
      pasteboard_.setString(text);
    });
  }

  menu_->addSeparator();
  // Drawn in the menu's own text colour, taken afresh at every showing, as the desktop draws
  // the symbols of its menus.
  QAction* open = menu_->addAction(symbolicMark(menu_->palette().color(QPalette::WindowText)),
                                   QStringLiteral("Open Sayl"));
  connect(open, &QAction::triggered, this, [this] { actions_.openMainWindow(); });
  QAction* openSettings = menu_->addAction(QIcon::fromTheme(QStringLiteral("preferences-system")),
                                           QStringLiteral("Settings…"));
  openSettings->setShortcut(shortcutOf(MenuBarMenu::settingsShortcut));
  connect(openSettings, &QAction::triggered, this, [this] { actions_.openSettings(); });
  QAction* whatsNew = menu_->addAction(QStringLiteral("What's New"));
  connect(whatsNew, &QAction::triggered, this, [this] { actions_.openWhatsNew(); });
  // Where the package manager brings the updates, no check can ever start here.
  if (updater_.checksByItself()) {
    QAction* check = menu_->addAction(QStringLiteral("Check for Updates…"));
    check->setEnabled(updater_.canCheckForUpdates());
    connect(check, &QAction::triggered, this, [this] { actions_.checkForUpdates(); });
  }

  menu_->addSeparator();
  QAction* quit = menu_->addAction(QStringLiteral("Quit Sayl"));
  quit->setShortcut(shortcutOf(MenuBarMenu::quitShortcut));
  connect(quit, &QAction::triggered, this, [this] { actions_.quit(); });
}

}  // namespace sayl
