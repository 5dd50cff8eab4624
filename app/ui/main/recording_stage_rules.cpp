#include "app/ui/main/recording_stage_rules.h"

#include <algorithm>
#include <cmath>

namespace sayl {

double stageGlowOpacity(float rms, bool emberStyle) {
  const double decibels = 20 * std::log10(std::max(static_cast<double>(rms), 0.00001));
  const double share = std::clamp((decibels + 40) / 28, 0.0, 1.0);
  const double shaped = std::pow(share, 0.85);
  // Steps of 0.05, so that a steady voice does not make the glow flicker.
  const float level = std::round(static_cast<float>(shaped) * 20.0f) / 20.0f;
  return emberStyle ? level * 0.06 + 0.12 : level * 0.3 + 0.12;
}

double stageChildTop(double height, double childHeight, double heroCentre, double centre,
                     double topInset) {
  const double room = std::max(height - childHeight, 0.0);
  const double wanted = height * centre - heroCentre;
  const double floor = std::min(room, topInset);
  return std::min(std::max(wanted, floor), room);
}

std::pair<QString, QString> durationDisplayTexts(double seconds) {
  const double safe = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e12) : 0.0;
  const auto whole = static_cast<long long>(safe);
  const auto tenths = static_cast<long long>((safe - static_cast<double>(whole)) * 10);
  const QLatin1Char zero('0');
  return {QStringLiteral("%1:%2").arg(whole / 60, 2, 10, zero).arg(whole % 60, 2, 10, zero),
          QStringLiteral(".%1").arg(tenths)};
}

}  // namespace sayl
