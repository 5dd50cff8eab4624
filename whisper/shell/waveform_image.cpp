#include "whisper/shell/waveform_image.h"

#include <cmath>
#include <cstring>

namespace larkspur {

std::optional<WaveformImage> createWaveformImage(std::span<const float> audio, double width,
                                                 double height) {
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
    return std::nullopt;
  // Compared before multiplying, so a huge size cannot wrap around to a small pixel count.
  const double pixelCount = std::trunc(width) * std::trunc(height);
  if (pixelCount > static_cast<double>(audio.size())) return std::nullopt;
  WaveformImage image;
  image.width = static_cast<std::int64_t>(width);
  image.height = static_cast<std::int64_t>(height);
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  std::memcpy(image.pixels.data(), audio.data(), image.pixels.size() * sizeof(std::uint32_t));
  return image;
}

}  // namespace larkspur
