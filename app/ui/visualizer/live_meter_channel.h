#pragma once

#include <QObject>

namespace sayl {

// A handle a level display may be given for a live meter. It carries nothing: a display's meter
// values come from its owner as plain values, so no display reads the handle, and the windows
// that build displays give none.
class LiveMeterChannel : public QObject {
  Q_OBJECT

 public:
  explicit LiveMeterChannel(QObject* parent = nullptr);
};

}  // namespace sayl
