#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspur {

// Samples shown as they lie in memory: each pixel is the four bytes of one sample, read as a
// 32-bit little-endian pixel with alpha first (premultiplied), row after row. Nothing is drawn.
struct WaveformImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint32_t> pixels;
};

// The image of the first width × height samples, the size's values cut toward zero. None when
// the size is not finite, not positive, or needs more samples than there are.
std::optional<WaveformImage> createWaveformImage(std::span<const float> audio, double width,
                                                 double height);

}  // namespace larkspur
