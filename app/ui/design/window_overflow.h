#pragma once

#include <QObject>

namespace sayl {

// The upward shift that keeps content pushed down by a window's chrome inside the window: how far
// the content's natural bottom (its bottom in the window, `frameMaxY`, plus the shift it is drawn
// with now) passes the window content's height, never below 0. A change of half a point or less
// keeps `currentShift`, so layout rounding cannot make the content jitter.
double overflowShift(double frameMaxY, double currentShift, double windowHeight);

// The rule for QML (the "WindowHelpers" singleton).
class WindowHelpers final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE static double overflowShift(double frameMaxY, double currentShift,
                                          double windowHeight) {
    return sayl::overflowShift(frameMaxY, currentShift, windowHeight);
  }
};

}  // namespace sayl
