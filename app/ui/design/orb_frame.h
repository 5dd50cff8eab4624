#pragma once

#include <array>
#include <optional>

#include "app/ui/design/palette.h"

namespace sayl {

// One pulsing ring around the orb: drawn only when `visible`, at `scale` of the ring's size.
struct OrbRingFrame {
  bool visible = false;
  double scale = 1;
  double opacity = 0;

  friend bool operator==(const OrbRingFrame&, const OrbRingFrame&) = default;
};

// The voice line across the sphere.
struct OrbLineFrame {
  double phase = 0;
  double amplitude = 0;  // points
  double lineWidth = 1.5;
  double brightness = 1;

  friend bool operator==(const OrbLineFrame&, const OrbLineFrame&) = default;
};

// Everything of the orb that moves, for one value `t` of the orb clock (seconds, wrapping every
// hour). A frame is a pure function of its inputs, so a frozen clock freezes the orb.
struct OrbFrame {
  double auraAngle = 0;  // degrees
  double auraScale = 1;
  double sphereScale = 1;
  // Rings A and B repeat; ring C answers the last touch.
  std::array<OrbRingFrame, 3> rings;
  OrbLineFrame line;
  // The 3 by 3 mesh of the sphere's skin, row by row: unit positions and colours.
  std::array<double, 18> meshPoints{};
  std::array<SrgbColor, 9> meshColors{};
};

struct OrbFrameInputs {
  double time = 0;
  double diameter = 128;
  // The owner's press stamp wins over the orb's own touch stamp.
  std::optional<double> pulseAt;
  std::optional<double> touchedAt;
  bool writing = false;
  bool dark = false;
};

OrbFrame orbFrame(const OrbFrameInputs& inputs);

// The pointer tilt's rotation: degrees and axis (x, y) for a tilt of (w, h) points.
struct OrbTiltRotation {
  double angle = 0;
  double axisX = 1;
  double axisY = 0;
};
OrbTiltRotation orbTiltRotation(double w, double h);

}  // namespace sayl
