#include "app/shell/graphical_session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sayl {
namespace {

QtMessageHandler qtMessageHandlerBeforeDisplay = nullptr;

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
// abort nothing of the application exists yet, so ending here loses nothing.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    qtMessageHandlerBeforeDisplay(type, context, message);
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
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  return !isSet(std::getenv("DISPLAY")) && !isSet(std::getenv("WAYLAND_DISPLAY")) &&
         !isSet(std::getenv("QT_QPA_PLATFORM")) &&
         std::string_view(isSet(sessionType) ? sessionType : "") != "wayland";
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
  return application;
}

}  // namespace sayl
