#include "engine/diarization/offline/frame_weights.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <unistd.h>

#include "engine/foundation/app_logger.h"

namespace corvane {

FrameResamplingPlan makeFrameResamplingPlan(std::int64_t sourceCount, std::int64_t targetCount) {
  FrameResamplingPlan plan;
  plan.count = targetCount;
  const float ratio = static_cast<float>(targetCount) / static_cast<float>(sourceCount);
  const auto last = static_cast<float>(sourceCount - 1);
  for (std::int64_t i = 0; i < targetCount; ++i) {
    const float position = std::clamp((static_cast<float>(i) + 0.5f) / ratio - 0.5f, 0.0f, last);
    const auto lower = static_cast<std::int64_t>(std::floor(position));
    const std::int64_t upper = std::min(lower + 1, sourceCount - 1);
    const float upperWeight = position - static_cast<float>(lower);
    plan.lowerIndices.push_back(lower);
    plan.upperIndices.push_back(upper);
    plan.upperWeights.push_back(upperWeight);
    plan.lowerWeights.push_back(1.0f - upperWeight);
    plan.maxIndex = std::max(plan.maxIndex, upper);
  }
  return plan;
}

std::vector<float> resampleFrameWeights(std::span<const float> source,
                                        const FrameResamplingPlan& plan) {
  if (source.empty()) return {};
  std::vector<float> target(static_cast<std::size_t>(plan.count));
  for (std::size_t i = 0; i < target.size(); ++i) {
    target[i] = source[plan.upperIndices[i]] * plan.upperWeights[i] +
                source[plan.lowerIndices[i]] * plan.lowerWeights[i];
  }
  return target;
}

std::vector<float> resampleFrameWeights(std::span<const float> source, std::int64_t targetCount) {
  if (source.empty() || targetCount <= 0) return {};
  return resampleFrameWeights(
      source, makeFrameResamplingPlan(static_cast<std::int64_t>(source.size()), targetCount));
}

std::vector<bool> silentFrameFlags(std::span<const float> samples, std::int64_t frameCount) {
  constexpr std::size_t hop = 160;
  constexpr std::size_t width = 400;
  // nonZeroBefore[i]: non-zero samples among the first i.
  std::vector<std::size_t> nonZeroBefore(samples.size() + 1, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    nonZeroBefore[i + 1] = nonZeroBefore[i] + (samples[i] != 0.0f ? 1 : 0);
  }
  std::vector<bool> silent(static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0)));
  for (std::size_t f = 0; f < silent.size(); ++f) {
    const std::size_t begin = std::min(f * hop, samples.size());
    const std::size_t end = std::min(f * hop + width, samples.size());
    silent[f] = nonZeroBefore[end] == nonZeroBefore[begin];
  }
  return silent;
}

void writeProfilingLine(std::string_view line, const AppLogger& log) {
  const std::string text = "[Profiling] " + std::string(line) + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      log.warning(std::string("Failed to write profiling log: ") + std::strerror(errno));
      return;
    }
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace corvane
