#pragma once

#include "app/ui/design/palette.h"

namespace sayl {

// A colour in the OKLab perceptual space: lightness and two opponent axes.
struct OklabColor {
  double lightness = 0;
  double a = 0;
  double b = 0;
};

OklabColor toOklab(const SrgbColor& color);
SrgbColor fromOklab(const OklabColor& color, double alpha = 1);

// `from` moved towards `to` by `fraction` (0 to 1) through OKLab, so the way between two hues
// keeps an even lightness instead of the muddy middle of a plain sRGB mix. Alpha mixes linearly.
SrgbColor mixPerceptual(const SrgbColor& from, const SrgbColor& to, double fraction);

}  // namespace sayl
