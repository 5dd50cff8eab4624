#pragma once

#include <QEasingCurve>
#include <QObject>

namespace sayl {

// The shared springs for QML (the "Motion" singleton): each as an easing curve and the duration
// it takes to settle, in milliseconds.
class MotionTokens final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QEasingCurve settle READ settle CONSTANT)
  Q_PROPERTY(int settleDuration READ settleDuration CONSTANT)
  Q_PROPERTY(QEasingCurve press READ press CONSTANT)
  Q_PROPERTY(int pressDuration READ pressDuration CONSTANT)
  Q_PROPERTY(QEasingCurve springBack READ springBack CONSTANT)
  Q_PROPERTY(int springBackDuration READ springBackDuration CONSTANT)

 public:
  using QObject::QObject;

  QEasingCurve settle() const;
  int settleDuration() const;
  QEasingCurve press() const;
  int pressDuration() const;
  QEasingCurve springBack() const;
  int springBackDuration() const;
};

}  // namespace sayl
