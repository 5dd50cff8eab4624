#include "app/shell/graphical_session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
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

// Names the display variables as this environment sets them.
std::string noDisplayMessage(const char* display, const char* waylandDisplay) {
  const bool named = isSet(display) || isSet(waylandDisplay);
  std::string words = "Sayl needs a graphical session: ";
  words += named ? "its display could not be opened" : "no display is set";
  words += " (" + describedVariable("DISPLAY", display) + ", " +
           describedVariable("WAYLAND_DISPLAY", waylandDisplay) + ").\n";
  return words;
}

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
  const std::string words =
      noDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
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

std::unique_ptr<QApplication> makeApplicationOnDisplay(int& argc, char** argv) {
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
