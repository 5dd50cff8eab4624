#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace sayl {

// Keeps one running Sayl per user session: the first process holds a lock file and listens on a
// local socket; a second one finds the lock taken, asks the first to show itself, and exits.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // What the socket puts up with: a connection that says nothing for `idleTimeout` is closed,
  // and one beyond `maxConnections` open at once is closed as it comes, so that no program can
  // hold the process's descriptors by connecting and waiting. And how long a launch waits, in all,
  // for the running instance to take its request and answer: it answers from its event loop,
  // which a busy moment can hold up for a while.
  struct Limits {
    std::chrono::milliseconds idleTimeout{2000};
    int maxConnections = 8;
    std::chrono::milliseconds answerTimeout{5000};
  };

  // `folder` holds the lock file and the socket: a folder only the user can reach, made so when
  // missing (defaultFolder in the application). Without one no lock can be taken.
  explicit SingleInstance(std::optional<QString> folder, QObject* parent = nullptr);
  SingleInstance(std::optional<QString> folder, Limits limits, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process now holds the lock and listens for other instances. False when
  // another process holds it, or when there is no folder or it is not the user's own (said in
  // the log; no lock can be taken from then on).
  bool acquire();

  // Asks the process that holds the lock to show itself. True once it answered that it did;
  // false when it could not be reached, or closed the connection or had not answered whole
  // within the limit (`answerTimeout`).
  bool notifyRunningInstance() const;

  // What a launch does about the instance running, said in the log: nothing when this process
  // goes on (it holds the lock); the exit status of a launch that ends there, 0 when the running
  // instance answered that it showed itself, 1 when it did not, and 1 when no lock can be taken,
  // since an unguarded process could run beside another.
  std::optional<int> claimLaunch();

  // The user's private folder for the lock and the socket, the session's folder that the
  // recordings share (platform::files::chooseSessionFolder): "sayl" in $XDG_RUNTIME_DIR, else
  // "sayl-<uid>" in the temporary folder, else "sayl/tmp" in the user's cache. Each folder passed
  // over is named in the log with the reason. Nothing when none can be had.
  static std::optional<QString> defaultFolder();

 signals:
  void activationRequested();

 private:
  QString lockPath() const;
  QString socketPath() const;
  void answer();

  std::optional<QString> folder_;
  const Limits limits_;
  int openConnections_ = 0;
  std::unique_ptr<QLockFile> lock_;
  // Last: its connections go before the count they keep.
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace sayl
