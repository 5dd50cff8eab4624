#pragma once

#include <filesystem>
#include <string>

#include "platform/desktop/login_item.h"

namespace platform::desktop {

// The login item as a desktop entry in the user's XDG autostart folder, which every desktop that
// follows the XDG autostart rules starts at login. The entry is ours alone: registering writes
// it whole (atomically), unregistering removes it.
class XdgAutostartLoginItem final : public LoginItem {
 public:
  struct Entry {
    std::string fileName;  // "<id>.desktop"
    std::string name;      // shown by the desktop's session settings
    std::filesystem::path executable;
    std::string icon;  // a name in the icon theme; the entry names none when empty
  };

  XdgAutostartLoginItem(std::filesystem::path autostartFolder, Entry entry);

  // "$XDG_CONFIG_HOME/autostart", or "~/.config/autostart" when the variable is unset or not an
  // absolute path.
  static std::filesystem::path userAutostartFolder();
  // The application's entry ("sayl.desktop", "Sayl", the icon "sayl") in the user's folder,
  // starting the program programToStart() chooses.
  static XdgAutostartLoginItem forThisApplication();
  // The program a login starts: `running` when it is an installed one; else, as a program of the
  // build tree goes with its build folder, `installed`, the program installed at the prefix the
  // build was made for, when it is there; else `running` all the same.
  static std::filesystem::path programToStart(const std::filesystem::path& running,
                                              const std::filesystem::path& installed);

  // The desktop entry text the item writes.
  static std::string desktopEntry(const Entry& entry);
  // `argument` quoted for an Exec line: the desktop entry's quoting, then its escaping of
  // backslashes in a string value, and "%" doubled so it is no field code.
  static std::string execArgument(const std::string& argument);

  std::filesystem::path path() const { return folder_ / entry_.fileName; }

  // Enabled while our entry is a regular file that no one marked hidden.
  LoginItemStatus status() const override;
  void registerItem() override;
  void unregisterItem() override;

 private:
  std::filesystem::path folder_;
  Entry entry_;
};

}  // namespace platform::desktop
