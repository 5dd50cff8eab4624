#include "platform/async/serial_executor.h"

#include <QString>
#include <QThread>

#include <future>

namespace platform::async {

// Runs the event loop that takes the executor's jobs, and hands out its queue once running.
class SerialExecutor::Thread final : public QThread {
 public:
  std::shared_ptr<ThreadEventQueue> startRunning() {
    auto queue = queue_.get_future();
    start();
    return queue.get();
  }

 protected:
  void run() override {
    const auto queue = ThreadEventQueue::current();
    queue_.set_value(queue);
    exec();
    // Closed here, before Qt tears the thread's event dispatcher down.
    queue->close();
  }

 private:
  std::promise<std::shared_ptr<ThreadEventQueue>> queue_;
};

SerialExecutor::SerialExecutor(std::string label)
    : label_(std::move(label)), thread_(std::make_unique<Thread>()) {
  thread_->setObjectName(QString::fromStdString(label_));
  jobs_ = thread_->startRunning();
}

SerialExecutor::~SerialExecutor() {
  post([this] { finishWhenIdle(); });
  thread_->wait();
}

bool SerialExecutor::isCurrent() const { return QThread::currentThread() == thread_.get(); }

void SerialExecutor::post(std::function<void()> job) { jobs_->post(std::move(job)); }

// Jobs that queued jobs submit while the executor shuts down still run.
void SerialExecutor::finishWhenIdle() {
  if (jobs_->pendingCount() > 0) {
    post([this] { finishWhenIdle(); });
  } else {
    thread_->quit();
  }
}

}  // namespace platform::async
