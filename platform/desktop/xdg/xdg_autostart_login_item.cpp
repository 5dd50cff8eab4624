#include "platform/desktop/xdg/xdg_autostart_login_item.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/installation.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& autostartLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Desktop");
  return instance;
}

// Characters the desktop entry rules reserve in an Exec argument, which then must be quoted.
constexpr std::string_view kExecReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

// An entry we wrote is a few hundred bytes; a huge file in its place is not worth reading whole.
constexpr std::streamsize kLongestEntryRead = 64 * 1024;

std::string_view trimmedEntryLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The desktop's session settings switch an entry off by marking it instead of removing it.
bool entryIsSwitchedOff(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(kLongestEntryRead), '\0');
  file.read(text.data(), kLongestEntryRead);
  text.resize(static_cast<std::size_t>(file.gcount()));
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimmedEntryLine(rest.substr(0, end));
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartFolder, Entry entry)
    : folder_(std::move(autostartFolder)), entry_(std::move(entry)) {}

std::filesystem::path XdgAutostartLoginItem::userAutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && std::filesystem::path(config).is_absolute()) {
    return std::filesystem::path(config) / "autostart";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".config" / "autostart";
}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisApplication() {
  return XdgAutostartLoginItem(
      userAutostartFolder(),
      Entry{.fileName = "sayl.desktop",
            .name = "Sayl",
            .executable = programToStart(files::runningExecutable(), SAYL_INSTALLED_EXECUTABLE),
            .icon = "sayl"});
}

std::filesystem::path XdgAutostartLoginItem::programToStart(
    const std::filesystem::path& running, const std::filesystem::path& installed) {
  if (files::installedDataFolder(running)) return running;
  if (::access(installed.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(installed)) {
    return installed;
  }
  // Found on the PATH, if anywhere.
  if (running.empty()) return "sayl";
  // Nothing else would start at all; a desktop skips an entry whose program is gone.
  autostartLogger().notice(
      "Sayl is not installed: the login item starts %{public}s, which goes with its build folder",
      running.string());
  return running;
}

std::string XdgAutostartLoginItem::execArgument(const std::string& argument) {
  const bool quoted =
      argument.empty() || argument.find_first_of(kExecReservedCharacters) != std::string::npos;
  std::string out;
  if (quoted) out += '"';
  for (const char c : argument) {
    switch (c) {
      // Quoting escapes these with a backslash, and the string value escapes that backslash.
      case '"':
      case '`':
      case '$':
        out += quoted ? "\\\\" : "";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  if (quoted) out += '"';
  return out;
}

std::string XdgAutostartLoginItem::desktopEntry(const Entry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  for (const char c : entry.name) {
    // A line break would end the value and start a key of its own.
    if (c == '\n' || c == '\r') {
      text += ' ';
    } else if (c == '\\') {
      text += "\\\\";
    } else {
      text += c;
    }
  }
  text += "\nExec=" + execArgument(entry.executable.string());
  if (!entry.icon.empty()) text += "\nIcon=" + entry.icon;
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

LoginItemStatus XdgAutostartLoginItem::status() const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path(), error)) return LoginItemStatus::notRegistered;
  return entryIsSwitchedOff(path()) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

void XdgAutostartLoginItem::registerItem() {
  try {
    files::writeFileAtomically(path(), desktopEntry(entry_));
  } catch (const files::FileError& error) {
    throw LoginItemError(LoginItemErrorKind::registrationFailed, error.what());
  }
}

void XdgAutostartLoginItem::unregisterItem() {
  std::error_code error;
  std::filesystem::remove(path(), error);
  if (error) {
    throw LoginItemError(LoginItemErrorKind::unregistrationFailed,
                         "Could not remove \"" + path().string() + "\": " + error.message());
  }
}

}  // namespace platform::desktop
