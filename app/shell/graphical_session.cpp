#include "app/shell/graphical_session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sayl {
namespace {

QtMessageHandler qtMessageHandlerBeforeDisplay = nullptr;

std::string describedVariable(const char* name, const char* value) {
  if (value == nullptr || *value == '\0') return std::string(name) + " unset";
  return std::string(name) + "=\"" + value + "\"";
}

// Names the display variables as this environment sets them.
std::string noDisplayMessage(const char* display, const char* waylandDisplay) {
  const bool named = (display != nullptr && *display != '\0') ||
                     (waylandDisplay != nullptr && *waylandDisplay != '\0');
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

}  // namespace

std::unique_ptr<QApplication> makeApplicationOnDisplay(int& argc, char** argv) {
  qtMessageHandlerBeforeDisplay = qInstallMessageHandler(endWithoutDisplay);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(qtMessageHandlerBeforeDisplay);
  return application;
}

}  // namespace sayl
