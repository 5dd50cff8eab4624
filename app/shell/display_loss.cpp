#include "app/shell/display_loss.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "app/shell/application_end.h"
#include "platform/async/thread_event_queue.h"

namespace sayl {
namespace {

// The end itself, then a moment to spare; past that the process ends all the same.
constexpr auto kEndLimit = quitWorkLimit + quitCancelLimit + std::chrono::seconds(2);

struct Installed {
  std::function<void()> end;
  std::thread::id mainThread;
  std::shared_ptr<platform::async::ThreadEventQueue> mainQueue;
  xcb_connection_t* qtConnection = nullptr;
  QtMessageHandler previousMessageHandler = nullptr;
  XIOErrorHandler previousIOErrorHandler = nullptr;
};

// Set while a DisplayLoss exists; read by the handlers, which take no arguments of ours.
std::unique_ptr<Installed> installed;
std::atomic<bool> ending{false};

[[noreturn]] void endProcess() {
  std::fflush(nullptr);
  std::_Exit(0);
}

[[noreturn]] void endOnTheMainThread() {
  if (!ending.exchange(true)) {
    std::thread([] {
      std::this_thread::sleep_for(kEndLimit);
      endProcess();
    }).detach();
    installed->end();
  }
  endProcess();
}

// Returning would let libX11 exit() on this thread.
[[noreturn]] void waitForTheEnd() {
  while (true) ::pause();
}

int onIOError(Display*) {
  if (std::this_thread::get_id() == installed->mainThread) endOnTheMainThread();
  installed->mainQueue->post([] { endOnTheMainThread(); });
  waitForTheEnd();
}

// Qt's connection reports its loss as a warning on the main thread, and exits right after it.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (installed->previousMessageHandler != nullptr) {
    installed->previousMessageHandler(type, context, message);
  }
  if (std::this_thread::get_id() != installed->mainThread) return;
  if (installed->qtConnection == nullptr || xcb_connection_has_error(installed->qtConnection) == 0)
    return;
  endOnTheMainThread();
}

xcb_connection_t* qtConnection() {
  auto* application = qGuiApp;
  if (application == nullptr) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

DisplayLoss::DisplayLoss(std::function<void()> end) {
  installed = std::make_unique<Installed>(Installed{std::move(end), std::this_thread::get_id(),
                                                    platform::async::ThreadEventQueue::current(),
                                                    qtConnection()});
  installed->previousIOErrorHandler = XSetIOErrorHandler(onIOError);
  installed->previousMessageHandler = qInstallMessageHandler(onQtMessage);
}

DisplayLoss::~DisplayLoss() {
  qInstallMessageHandler(installed->previousMessageHandler);
  XSetIOErrorHandler(installed->previousIOErrorHandler);
  installed.reset();
}

}  // namespace sayl
