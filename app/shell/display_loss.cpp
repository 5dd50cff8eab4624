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
constexpr auto kEndLimit = quitWorkLimit + quitCancelLimit + std::chrono::seconds(1);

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

// From the first thread that meets the loss: the end may hang on the lost display.
void boundTheEnd() {
  static std::atomic<bool> bounded{false};
  if (bounded.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(kEndLimit);
    // Said without the logger, whose lock a thread stuck on the lost display may hold.
    constexpr char said[] = "The end did not finish on the lost display; the process ends now\n";
    static_cast<void>(::write(STDERR_FILENO, said, sizeof said - 1));
    endProcess();
  }).detach();
}

// Met again on the main thread during the end (a call on the lost display), the loss cuts the end
// short: nothing past that call could go on.
[[noreturn]] void endOnTheMainThread() {
  boundTheEnd();
  if (!ending.exchange(true)) installed->end();
  endProcess();
}

// Returning would let libX11 exit() on this thread.
[[noreturn]] void waitForTheEnd() {
  while (true) ::pause();
}

void postTheEnd() {
  static std::atomic<bool> posted{false};
  if (posted.exchange(true)) return;
  installed->mainQueue->post([] { endOnTheMainThread(); });
}

int onIOError(Display*) {
  boundTheEnd();
  if (std::this_thread::get_id() == installed->mainThread) endOnTheMainThread();
  postTheEnd();
  // Going on would hand the caller a reply that never came (Mesa's GL calls on the render
  // thread read it all the same). Should the main thread be waiting for this one, the bound
  // ends the process.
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

QNativeInterface::QX11Application* qtX11() {
  auto* application = qGuiApp;
  if (application == nullptr) return nullptr;
  return application->nativeInterface<QNativeInterface::QX11Application>();
}

}  // namespace

DisplayLoss::DisplayLoss(std::function<void()> end) {
  installed = std::make_unique<Installed>(Installed{std::move(end), std::this_thread::get_id(),
                                                    platform::async::ThreadEventQueue::current()});
  if (auto* x11 = qtX11()) installed->qtConnection = x11->connection();
  installed->previousIOErrorHandler = XSetIOErrorHandler(onIOError);
  installed->previousMessageHandler = qInstallMessageHandler(onQtMessage);
}

DisplayLoss::~DisplayLoss() {
  qInstallMessageHandler(installed->previousMessageHandler);
  XSetIOErrorHandler(installed->previousIOErrorHandler);
  installed.reset();
}

}  // namespace sayl
