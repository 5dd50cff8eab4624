#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/input/key_event_source.h"

class QObject;

namespace platform::input {

// Carries a listener thread's events to the handler on the thread that made the dispatch (its
// owner, a thread with a Qt event loop) and the verdicts back, in order. A handler that does not
// answer within the time limit disables the source: the event passes, the handler hears of it
// with a `sourceDisabled` event after the late one, and nothing more is delivered until the
// owner enables the source again.
class HandlerDispatch {
 public:
  HandlerDispatch();
  // Events still queued for the handler are dropped.
  ~HandlerDispatch();
  HandlerDispatch(const HandlerDispatch&) = delete;
  HandlerDispatch& operator=(const HandlerDispatch&) = delete;

  // Owner thread.
  void setHandler(KeyEventSource::Handler handler) { *handler_ = std::move(handler); }
  bool isEnabled() const { return enabled_; }
  void enable() { enabled_ = true; }

  // Listener thread. Blocks until the handler answers, the limit passes or `stop` is set;
  // `whileWaiting` runs every few milliseconds meanwhile (so the listener can serve requests of
  // the owner, which may be waiting for them inside the handler).
  Verdict deliver(const InputEvent& event, std::chrono::milliseconds limit,
                  const std::atomic<bool>& stop, const std::function<void()>& whileWaiting);
  // Listener thread. Hands over an event whose verdict changes nothing (it has reached the
  // window already) without waiting for it, in order with the others.
  void notify(const InputEvent& event);

 private:
  struct Delivery;
  void post(const InputEvent& event, std::shared_ptr<Delivery> delivery);

  // Shared with the queued calls, which may outlive the dispatch.
  std::shared_ptr<KeyEventSource::Handler> handler_ = std::make_shared<KeyEventSource::Handler>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QObject* context_;
  std::atomic<bool> enabled_{true};
};

}  // namespace platform::input
