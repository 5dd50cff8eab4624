#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace sayl {

// Keeps one running Sayl per user session: the first process holds a lock file and listens on a
// local socket; a second one finds the lock taken, asks the first to show itself, and exits.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the lock file and the socket; the user's runtime folder in the application.
  explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process now holds the lock and listens for other instances.
  bool acquire();

  // Asks the process that holds the lock to show itself. False when it could not be reached.
  bool notifyRunningInstance() const;

  // The user's runtime folder for Sayl ($XDG_RUNTIME_DIR/sayl, private to the user).
  static QString defaultFolder();

 signals:
  void activationRequested();

 private:
  QString lockPath() const;
  QString socketPath() const;

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace sayl
