#include "platform/input/handler_dispatch.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input {
namespace {

const log::Logger& keyEventSourceLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "KeyEventSource");
  return instance;
}

}  // namespace

struct HandlerDispatch::Delivery {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Verdict> verdict;
};

HandlerDispatch::HandlerDispatch() : context_(new QObject()) {}

HandlerDispatch::~HandlerDispatch() {
  // The owner may be destroying the source from inside the handler, that is inside a call the
  // context delivered: the context goes later, and what it still holds is dropped.
  *alive_ = false;
  context_->deleteLater();
}

Verdict HandlerDispatch::deliver(const InputEvent& event, std::chrono::milliseconds limit,
                                 const std::atomic<bool>& stop,
                                 const std::function<void()>& whileWaiting) {
  if (!enabled_) return Verdict::pass;
  auto delivery = std::make_shared<Delivery>();
  post(event, delivery);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(delivery->mutex);
  while (!delivery->verdict) {
    if (stop) return Verdict::pass;
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      keyEventSourceLogger().error(
          "Key event handler did not answer within %lld ms; source disabled",
          static_cast<long long>(limit.count()));
      enabled_ = false;
      InputEvent disabled;
      disabled.type = InputEventType::sourceDisabled;
      disabled.disableReason = DisableReason::timeout;
      post(disabled, nullptr);
      return Verdict::pass;
    }
    lock.unlock();
    if (whileWaiting) whileWaiting();
    lock.lock();
    delivery->answered.wait_for(lock, std::chrono::milliseconds(5));
  }
  return *delivery->verdict;
}

void HandlerDispatch::notify(const InputEvent& event) {
  if (enabled_) post(event, nullptr);
}

void HandlerDispatch::post(const InputEvent& event, std::shared_ptr<Delivery> delivery) {
  QMetaObject::invokeMethod(
      context_,
      [handler = handler_, alive = alive_, event, delivery = std::move(delivery)] {
        if (!*alive) return;
        const Verdict verdict = *handler ? (*handler)(event) : Verdict::pass;
        if (!delivery) return;
        std::lock_guard lock(delivery->mutex);
        delivery->verdict = verdict;
        delivery->answered.notify_one();
      },
      Qt::QueuedConnection);
}

}  // namespace platform::input
