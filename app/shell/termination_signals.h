#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace sayl {

// Ends the event loop when the process is asked to end (SIGTERM, as a session that logs out
// sends it; SIGINT; SIGHUP), so the application ends as through its Quit item and writes what
// its settings still hold back. A second such signal ends the process at once, as without this.
// One per process, made on the main thread once the application object exists.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  // The signals end the process at once again.
  ~TerminationSignals() override;

 private:
  void quitFor(int signalNumber);

  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
};

}  // namespace sayl
