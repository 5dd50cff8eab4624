#pragma once

#include <QObject>
#include <QVariantMap>

namespace sayl {

// The orb's frames for QML (the "OrbFrames" singleton). A stamp that is not a number stands for
// none.
class OrbFrames final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Keys: auraAngle, auraScale, sphereScale, rings (a list of {visible, scale, opacity}),
  // linePhase, lineAmplitude, lineWidth, lineBrightness, meshPoints (18 numbers), meshColors.
  Q_INVOKABLE static QVariantMap frame(double time, double diameter, double pulseAt,
                                       double touchedAt, bool writing, bool dark);
  // Keys: angle, axisX, axisY.
  Q_INVOKABLE static QVariantMap tilt(double w, double h);
};

}  // namespace sayl
