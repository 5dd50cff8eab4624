#include "whisper/shell/waveform_image.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

namespace waveform_image_test {
namespace {

TEST(WaveformImage, PixelsAreTheSamplesBytes) {
  const std::vector<float> samples = {0.5f, -1.0f, 0.25f, 2.0f, 3.0f, 4.0f, 5.0f};
  const auto image = larkspur::createWaveformImage(samples, 3.9, 2.2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  ASSERT_EQ(image->pixels.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(image->pixels[i], std::bit_cast<std::uint32_t>(samples[i])) << i;
  }
}

TEST(WaveformImage, SizesTheSamplesCannotFillGiveNoImage) {
  const std::vector<float> samples(12, 0.5f);
  const double huge = 1e300;
  struct Case {
    double width;
    double height;
  };
  for (const Case c : {Case{4, 4}, Case{0, 3}, Case{-2, -6}, Case{huge, huge}, Case{3, huge},
                       Case{std::numeric_limits<double>::quiet_NaN(), 1},
                       Case{std::numeric_limits<double>::infinity(), 1}}) {
    EXPECT_FALSE(larkspur::createWaveformImage(samples, c.width, c.height))
        << c.width << " x " << c.height;
  }
  EXPECT_TRUE(larkspur::createWaveformImage(samples, 4, 3));
}

}  // namespace
}  // namespace waveform_image_test
