#pragma once

#include <QObject>
#include <QVariantMap>

namespace sayl {

// One word remapping as its row on the Text Cleanup page shows it ({id, isEnabled, match,
// replacement}; empty once it is gone), told only when that remapping changes: a keystroke in
// one row redraws that row, whatever the number of rows. Main thread only.
class RemappingRow : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap remapping READ remapping NOTIFY remappingChanged)

 public:
  using QObject::QObject;

  const QVariantMap& remapping() const { return remapping_; }
  void show(QVariantMap remapping);

 signals:
  void remappingChanged();

 private:
  QVariantMap remapping_;
};

}  // namespace sayl
