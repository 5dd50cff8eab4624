#include "app/ui/design/oklab.h"

#include <algorithm>
#include <cmath>

namespace sayl {
namespace {

double linearFromSrgb(double value) {
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double srgbFromLinear(double value) {
  const double encoded =
      value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
  return std::clamp(encoded, 0.0, 1.0);
}

}  // namespace

OklabColor toOklab(const SrgbColor& color) {
  const double r = linearFromSrgb(color.red);
  const double g = linearFromSrgb(color.green);
  const double b = linearFromSrgb(color.blue);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {.lightness = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          .a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          .b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

SrgbColor fromOklab(const OklabColor& color, double alpha) {
  const double l = color.lightness + 0.3963377774 * color.a + 0.2158037573 * color.b;
  const double m = color.lightness - 0.1055613458 * color.a - 0.0638541728 * color.b;
  const double s = color.lightness - 0.0894841775 * color.a - 1.2914855480 * color.b;
  const double l3 = l * l * l;
  const double m3 = m * m * m;
  const double s3 = s * s * s;
  return {.red = srgbFromLinear(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3),
          .green = srgbFromLinear(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3),
          .blue = srgbFromLinear(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3),
          .alpha = alpha};
}

SrgbColor mixPerceptual(const SrgbColor& from, const SrgbColor& to, double fraction) {
  const OklabColor a = toOklab(from);
  const OklabColor b = toOklab(to);
  const auto lerp = [fraction](double x, double y) { return x + (y - x) * fraction; };
  return fromOklab({lerp(a.lightness, b.lightness), lerp(a.a, b.a), lerp(a.b, b.b)},
                   lerp(from.alpha, to.alpha));
}

}  // namespace sayl
