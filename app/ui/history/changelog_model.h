#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace sayl {

// The What's New page's content for QML (the "Changelog" singleton): the releases, newest first,
// each with its version, date, changes and whether it is the running version.
class ChangelogModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList entries READ entries CONSTANT)
  Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)

 public:
  explicit ChangelogModel(QString currentVersion, QObject* parent = nullptr);

  QVariantList entries() const;
  QString currentVersion() const { return currentVersion_; }

 private:
  QString currentVersion_;
};

}  // namespace sayl
