#include "app/ui/design/orb_frames.h"

#include <QColor>
#include <QVariantList>

#include <cmath>

#include "app/ui/design/orb_frame.h"

namespace sayl {
namespace {

std::optional<double> orbStamp(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

QVariantMap OrbFrames::frame(double time, double diameter, double pulseAt, double touchedAt,
                             bool writing, bool dark) {
  const OrbFrame frame = orbFrame(OrbFrameInputs{
      .time = time,
      .diameter = diameter,
      .pulseAt = orbStamp(pulseAt),
      .touchedAt = orbStamp(touchedAt),
      .writing = writing,
      .dark = dark,
  });
  QVariantList rings;
  for (const OrbRingFrame& ring : frame.rings) {
    rings.append(QVariantMap{{QStringLiteral("visible"), ring.visible},
                             {QStringLiteral("scale"), ring.scale},
                             {QStringLiteral("opacity"), ring.opacity}});
  }
  QVariantList points;
  for (const double value : frame.meshPoints) points.append(value);
  QVariantList colors;
  for (const SrgbColor& color : frame.meshColors) {
    colors.append(QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                   static_cast<float>(color.blue)));
  }
  return QVariantMap{
      {QStringLiteral("auraAngle"), frame.auraAngle},
      {QStringLiteral("auraScale"), frame.auraScale},
      {QStringLiteral("sphereScale"), frame.sphereScale},
      {QStringLiteral("rings"), rings},
      {QStringLiteral("linePhase"), frame.line.phase},
      {QStringLiteral("lineAmplitude"), frame.line.amplitude},
      {QStringLiteral("lineWidth"), frame.line.lineWidth},
      {QStringLiteral("lineBrightness"), frame.line.brightness},
      {QStringLiteral("meshPoints"), points},
      {QStringLiteral("meshColors"), colors},
  };
}

QVariantMap OrbFrames::tilt(double w, double h) {
  const OrbTiltRotation rotation = orbTiltRotation(w, h);
  return QVariantMap{{QStringLiteral("angle"), rotation.angle},
                     {QStringLiteral("axisX"), rotation.axisX},
                     {QStringLiteral("axisY"), rotation.axisY}};
}

}  // namespace sayl
