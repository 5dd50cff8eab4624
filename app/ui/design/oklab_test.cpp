#include "app/ui/design/oklab.h"

#include <gtest/gtest.h>

namespace sayl {
namespace oklab_test {

struct OklabVector {
  SrgbColor srgb;
  OklabColor expected;
};

// Published sRGB to OKLab pairs of the space's definition.
TEST(Oklab, MatchesThePublishedVectors) {
  const OklabVector vectors[] = {
      {{1, 1, 1}, {1.000000, 0.000000, 0.000000}},
      {{1, 0, 0}, {0.627955, 0.224863, 0.125846}},
      {{0, 1, 0}, {0.866440, -0.233888, 0.179498}},
      {{0, 0, 1}, {0.452014, -0.032457, -0.311528}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const OklabVector& v : vectors) {
    const OklabColor got = toOklab(v.srgb);
    EXPECT_NEAR(got.lightness, v.expected.lightness, 1e-4);
    EXPECT_NEAR(got.a, v.expected.a, 1e-4);
    EXPECT_NEAR(got.b, v.expected.b, 1e-4);
  }
}

TEST(Oklab, RoundTripsAndMixesThroughTheMiddleLightness) {
  const SrgbColor indigo = SrgbColor::fromRgb24(0x8C8CFF);
  const SrgbColor pink = SrgbColor::fromRgb24(0xE07BDA);
  const SrgbColor back = fromOklab(toOklab(indigo));
  EXPECT_NEAR(back.red, indigo.red, 1e-6);
  EXPECT_NEAR(back.green, indigo.green, 1e-6);
  EXPECT_NEAR(back.blue, indigo.blue, 1e-6);

  const SrgbColor ends[] = {mixPerceptual(indigo, pink, 0), mixPerceptual(indigo, pink, 1)};
  EXPECT_NEAR(ends[0].red, indigo.red, 1e-6);
  EXPECT_NEAR(ends[1].blue, pink.blue, 1e-6);
  const SrgbColor middle = mixPerceptual(indigo, pink, 0.5);
  EXPECT_NEAR(toOklab(middle).lightness, (toOklab(indigo).lightness + toOklab(pink).lightness) / 2,
              1e-3);

  // Black to white through OKLab is perceptually even: the middle is far lighter than sRGB's
  // 0.5 grey mix would be in linear light.
  const SrgbColor grey = mixPerceptual({0, 0, 0}, {1, 1, 1}, 0.5);
  EXPECT_NEAR(toOklab(grey).lightness, 0.5, 1e-4);
  EXPECT_NEAR(grey.red, grey.blue, 1e-6);
}

}  // namespace oklab_test
}  // namespace sayl
