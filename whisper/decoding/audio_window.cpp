#include "whisper/decoding/audio_window.h"

#include <algorithm>
#include <cmath>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/logging.h"

namespace larkspur {

std::vector<std::pair<std::int64_t, std::int64_t>> seekClipRanges(const DecodingOptions& options,
                                                                  std::int64_t contentLength) {
  const std::int64_t end = std::max<std::int64_t>(contentLength, 0);
  std::vector<std::int64_t> points;
  for (const float seconds : options.clipTimestamps) {
    const double samples = std::round(static_cast<double>(seconds) * 16000.0);
    // Not-a-number reads as the start; anything past the audio as its end.
    points.push_back(std::isnan(samples) ? 0
                                         : static_cast<std::int64_t>(
                                               std::clamp(samples, 0.0, static_cast<double>(end))));
  }
  if (points.empty()) points.push_back(0);
  if (points.size() % 2 == 1) points.push_back(end);
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    ranges.emplace_back(points[i], points[i + 1]);
  return ranges;
}

std::shared_ptr<platform::ml::MLMultiArray> padOrTrimAudio(std::span<const float> samples,
                                                           std::int64_t startIndex,
                                                           std::int64_t length) {
  const auto count = static_cast<std::int64_t>(samples.size());
  if (startIndex < 0 || startIndex >= count) {
    ferrowind::Logging::error("startIndex is outside the buffer size");
    return nullptr;
  }
  if (length < 0) {
    ferrowind::Logging::error("A window cannot have a negative length");
    return nullptr;
  }
  const std::int64_t end = std::min(startIndex + length, count);
  auto window =
      platform::ml::MLMultiArray::create({length}, platform::ml::MLMultiArrayDataType::float32);
  std::copy(samples.begin() + startIndex, samples.begin() + end, window->data<float>());
  return window;
}

}  // namespace larkspur
