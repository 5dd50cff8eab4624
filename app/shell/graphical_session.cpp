#include "app/shell/graphical_session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/desktop_session.h"

namespace sayl {
namespace {

QtMessageHandler qtMessageHandlerBeforeDisplay = nullptr;

// A message Qt gave while it opened the display. Its context's texts are Qt's own literals, which
// outlive it.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};

std::vector<HeldMessage>& heldMessages() {
  static std::vector<HeldMessage> held;
  return held;
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

std::string describedVariable(const char* name, const char* value) {
  if (!isSet(value)) return std::string(name) + " unset";
  return std::string(name) + "=\"" + value + "\"";
}

std::string displayVariables(const char* display, const char* waylandDisplay) {
  return "(" + describedVariable("DISPLAY", display) + ", " +
         describedVariable("WAYLAND_DISPLAY", waylandDisplay) + ")";
}

// Names the display variables as this environment sets them.
std::string noDisplayMessage(const char* display, const char* waylandDisplay) {
  const bool named = isSet(display) || isSet(waylandDisplay);
  std::string words = "Sayl needs a graphical session: ";
  words += named ? "its display could not be opened" : "no display is set";
  words += " " + displayVariables(display, waylandDisplay) + ".\n";
  return words;
}

// The platform plugins Qt named on its way to the fatal message: those it did not find, and
// those it found but that could not open their display.
struct PluginsTried {
  std::vector<std::string> missing;
  std::vector<std::string> failed;
};

PluginsTried pluginsTried(const std::vector<HeldMessage>& held) {
  static const QString marker = QStringLiteral("platform plugin \"");
  PluginsTried tried;
  for (const HeldMessage& message : held) {
    if (message.category == nullptr || std::string_view(message.category) != "qt.qpa.plugin") {
      continue;
    }
    const qsizetype start = message.text.indexOf(marker);
    if (start < 0) continue;
    const qsizetype nameStart = start + marker.size();
    const qsizetype nameEnd = message.text.indexOf(QLatin1Char('"'), nameStart);
    if (nameEnd < 0) continue;
    std::string name = message.text.mid(nameStart, nameEnd - nameStart).toStdString();
    auto& list =
        message.text.startsWith(QStringLiteral("Could not find")) ? tried.missing : tried.failed;
    list.push_back(std::move(name));
  }
  return tried;
}

std::string quotedList(const std::vector<std::string>& names) {
  std::string words;
  for (const std::string& name : names) {
    if (!words.empty()) words += ", ";
    words += "\"" + name + "\"";
  }
  return words;
}

// The plugins this Qt has, as its fatal message lists them; empty when it lists none.
std::string availablePlugins(const QString& fatal) {
  static const QString marker = QStringLiteral("Available platform plugins are: ");
  const qsizetype start = fatal.indexOf(marker);
  if (start < 0) return {};
  QString list = fatal.mid(start + marker.size()).trimmed();
  if (list.endsWith(QLatin1Char('.'))) list.chop(1);
  return list.toStdString();
}

// Where the user named Qt's platform plugin, the plugin is what failed: one that is not there
// at all, or one that could not open the display it is for, perhaps a display of another kind
// than this session's. None when Qt named no plugin.
std::optional<std::string> namedPluginMessage(const std::vector<HeldMessage>& held,
                                              const QString& fatal, const char* requested,
                                              const char* display, const char* waylandDisplay) {
  const PluginsTried tried = pluginsTried(held);
  const std::string asked = describedVariable("QT_QPA_PLATFORM", requested);
  if (!tried.failed.empty()) {
    return "Sayl needs a graphical session: Qt's platform plugin " + quotedList(tried.failed) +
           " (" + asked + ") could not open its display " +
           displayVariables(display, waylandDisplay) +
           ". Check that the plugin suits the session (xcb for X11, wayland for Wayland), or unset "
           "QT_QPA_PLATFORM.\n";
  }
  if (tried.missing.empty()) return std::nullopt;
  const std::string available = availablePlugins(fatal);
  return "Sayl cannot open its windows: Qt has no platform plugin " + quotedList(tried.missing) +
         " here, which " + asked + " asks for" +
         (available.empty() ? std::string() : " (it has " + available + ")") +
         ". Unset QT_QPA_PLATFORM, or set it to a plugin this system has.\n";
}

bool platformNamedByUser = false;

// Qt reports a platform it could not open as a fatal message and aborts after it. Before that
// abort nothing of the application exists yet, so ending here loses nothing. Its warnings on the
// way there ("could not connect to display", "Could not load the Qt platform plugin") would blame
// the installation before Sayl said what is missing, so they are held, and given on only once
// the display is open.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages().push_back(
        {type, context.file, context.line, context.function, context.category, message});
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  const std::optional<std::string> pluginWords =
      platformNamedByUser
          ? namedPluginMessage(heldMessages(), message, std::getenv("QT_QPA_PLATFORM"), display,
                               waylandDisplay)
          : std::nullopt;
  const std::string words = pluginWords.value_or(noDisplayMessage(display, waylandDisplay));
  std::fputs(words.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(kNoDisplayStatus);
}

// Where nothing names a display or a platform, Qt has none it could open (a Wayland session's
// default socket aside). Asked anyway, it would first say that its platform plugin could not be
// loaded, as if the installation were broken.
bool namesNoDisplay() {
  const platform::input::DesktopSession session =
      platform::input::DesktopSession::fromEnvironment();
  return !session.xDisplay && !session.isWayland() && !isSet(std::getenv("QT_QPA_PLATFORM"));
}

}  // namespace

std::unique_ptr<QApplication> makeApplicationOnDisplay(int& argc, char** argv,
                                                       bool platformChosenForTheSession) {
  platformNamedByUser = isSet(std::getenv("QT_QPA_PLATFORM")) && !platformChosenForTheSession;
  if (namesNoDisplay()) {
    std::fputs(noDisplayMessage(nullptr, nullptr).c_str(), stderr);
    std::exit(kNoDisplayStatus);
  }
  qtMessageHandlerBeforeDisplay = qInstallMessageHandler(endWithoutDisplay);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(qtMessageHandlerBeforeDisplay);
  for (const HeldMessage& held : heldMessages()) {
    qtMessageHandlerBeforeDisplay(
        held.type, QMessageLogContext(held.file, held.line, held.function, held.category),
        held.text);
  }
  heldMessages().clear();
  return application;
}

}  // namespace sayl
