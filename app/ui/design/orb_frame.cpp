#include "app/ui/design/orb_frame.h"

#include <cmath>

#include "app/ui/design/oklab.h"

namespace sayl {
namespace {

constexpr std::array<std::uint32_t, 9> kSpherePalette = {
    0x818CF8, 0xA78BFA, 0xEC4899, 0x6366F1, 0xC4B5FD, 0x8B5CF6, 0x22D3EE, 0x6366F1, 0xA78BFA};

constexpr double kRipplePeriod = 4.6;
constexpr double kRippleLife = 3.4;

OrbRingFrame orbRing(double age, double strength, bool dark) {
  if (!(age >= 0 && age < kRippleLife)) return {};
  const double p = age / kRippleLife;
  const double envelope = p < 0.12 ? p / 0.12 : std::pow(1 - p, 1.6);
  return OrbRingFrame{
      .visible = true,
      .scale = 1 + 0.85 * (1 - std::pow(1 - p, 2.4)),
      .opacity = strength * envelope * (dark ? 1.0 : 0.7),
  };
}

}  // namespace

OrbFrame orbFrame(const OrbFrameInputs& in) {
  const double t = in.time;
  OrbFrame frame;
  frame.auraAngle = 12 * t;
  frame.auraScale = 1 + 0.02 * std::sin(0.9 * t);
  frame.sphereScale = 1 + 0.018 * std::sin(1.1 * t);

  const std::optional<double> stamp = in.pulseAt ? in.pulseAt : in.touchedAt;
  const double ringsShown = in.writing ? 0.0 : 1.0;
  frame.rings[0] = orbRing(std::fmod(t, kRipplePeriod), 0.6, in.dark);
  frame.rings[1] = orbRing(std::fmod(t - 0.55, kRipplePeriod), 0.28, in.dark);
  if (stamp) frame.rings[2] = orbRing((t - *stamp) * 1.7, 1.0, in.dark);
  for (OrbRingFrame& ring : frame.rings) ring.opacity *= ringsShown;

  const double side = in.diameter;
  frame.line.lineWidth = std::max(0.026 * side, 1.5);
  if (in.writing) {
    frame.line.phase = 0.6;
    frame.line.amplitude = 0;
    frame.line.brightness = 1.0;
  } else {
    const double since = stamp ? t - *stamp : -1;
    const double boost = since >= 0 && since < 3 ? std::exp(-2.2 * since) : 0;
    frame.line.phase = 1.25 * t;
    frame.line.amplitude = (0.07 + 0.015 * std::sin(0.7 * t) + 0.12 * boost) * side;
    frame.line.brightness = 0.85 + 0.15 * boost;
  }

  const auto tf = static_cast<float>(t);
  const auto wave = [tf](float rate, float offset) {
    return 0.5f + 0.18f * std::sin(rate * tf + offset);
  };
  frame.meshPoints = {0,
                      0,
                      wave(0.5f, 0),
                      0,
                      1,
                      0,
                      0,
                      wave(0.4f, 1),
                      wave(0.6f, 2),
                      wave(0.45f, 3),
                      1,
                      wave(0.55f, 4),
                      0,
                      1,
                      wave(0.35f, 5),
                      1,
                      1,
                      1};
  // One palette step every four seconds, eased between steps.
  const double o = 0.25 * t;
  const auto step = static_cast<long long>(std::floor(o));
  const double f = o - std::floor(o);
  const double eased = (3 - 2 * f) * f * f;
  const auto u = static_cast<int>(((step % 9) + 9) % 9);
  for (int i = 0; i < 9; ++i) {
    frame.meshColors[static_cast<std::size_t>(i)] = mixPerceptual(
        SrgbColor::fromRgb24(kSpherePalette[static_cast<std::size_t>((i + u) % 9)]),
        SrgbColor::fromRgb24(kSpherePalette[static_cast<std::size_t>((i + u + 1) % 9)]), eased);
  }
  return frame;
}

OrbTiltRotation orbTiltRotation(double w, double h) {
  const double m = std::hypot(w, h);
  if (m <= 0) return {};
  return OrbTiltRotation{.angle = m / 6, .axisX = -h / m, .axisY = w / m};
}

}  // namespace sayl
