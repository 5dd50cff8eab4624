#pragma once

#include <QObject>
#include <QString>

#include <QDeadlineTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files/file_lock.h"

class QLocalServer;

namespace sayl {

// Keeps one running Sayl per user session: the first process holds a lock file and listens on a
// local socket; a second one finds the lock taken, asks the first to show itself, and exits.
// The lock's place depends on the folders the session offers, which may change while Sayl runs,
// so a launch also looks at the other places an earlier launch may have taken.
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

  // Where a launch takes the lock, and where it looks for one taken before.
  struct Folders {
    Folders(std::optional<QString> lock = std::nullopt, std::vector<QString> others = {})
        : lock(std::move(lock)), others(std::move(others)) {}
    Folders(const QString& lock) : lock(lock) {}  // NOLINT(google-explicit-constructor)

    // Holds this launch's lock file and socket: a folder only the user can reach, made so when
    // missing (defaultFolders in the application). Without one no lock can be taken.
    std::optional<QString> lock;
    // Where an earlier launch may hold the lock instead: one found there is handed over to.
    std::vector<QString> others;
  };

  explicit SingleInstance(Folders folders, QObject* parent = nullptr);
  SingleInstance(Folders folders, Limits limits, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process now holds the lock in the lock folder and listens for other
  // instances. False when another process holds it, or when there is no folder, it is not the
  // user's own or the lock cannot be written in it (said in the log; no lock can be taken from
  // then on).
  bool acquire();

  // Asks the process that holds the lock to show itself, waiting for it to listen when it took
  // the lock a moment ago. True once it answered that it did; false when nobody holds the lock,
  // or the holder could not be reached, or closed the connection or had not answered whole
  // within the limit (`answerTimeout`).
  bool notifyRunningInstance() const;

  // What a launch does about the instance running, said in the log: nothing when this process
  // goes on (it holds the lock); the exit status of a launch that ends there, 0 when the running
  // instance answered that it showed itself, 1 when it did not, and 1 when no lock can be taken,
  // since an unguarded process could run beside another.
  std::optional<int> claimLaunch();

  // The user's private folder for the lock and the socket, the session's folder that the
  // recordings share (platform::files::chooseSessionFolder): "sayl" in $XDG_RUNTIME_DIR, else
  // "sayl-<uid>" in the temporary folder, else "sayl/tmp" in the user's cache; and the others of
  // those that are the user's alone and there. Each folder passed over is named in the log with
  // the reason. No lock folder when none can be had.
  static Folders defaultFolders();

 signals:
  void activationRequested();

 private:
  // What became of a request to the lock's holder.
  enum class Handover { shown, notReached, lockFreed };
  // What taking the lock came to.
  enum class Take { taken, held, unusable };

  Take take();
  Handover handOver(const QString& folder, const QDeadlineTimer& deadline) const;
  std::optional<int> handedOverTo(const QString& folder, Handover handover) const;
  void answer();

  std::optional<QString> folder_;
  const std::vector<QString> others_;
  const Limits limits_;
  int openConnections_ = 0;
  std::optional<platform::files::FileLock> lock_;
  // Last: its connections go before the count they keep.
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace sayl
