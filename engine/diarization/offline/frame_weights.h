#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

class AppLogger;

// Where each target frame of a linear resampling reads its two source frames.
struct FrameResamplingPlan {
  std::vector<std::int64_t> lowerIndices;
  std::vector<std::int64_t> upperIndices;
  std::vector<float> lowerWeights;
  std::vector<float> upperWeights;
  std::int64_t maxIndex = 0;
  std::int64_t count = 0;
};

// Both counts at least 1. Target frame i reads position (i + 0.5) / (target / source) − 0.5, in
// single precision, clamped to the source.
FrameResamplingPlan makeFrameResamplingPlan(std::int64_t sourceCount, std::int64_t targetCount);
// `source` as long as the plan was made for; empty in, empty out.
std::vector<float> resampleFrameWeights(std::span<const float> source,
                                        const FrameResamplingPlan& plan);
// The same in one step, to `targetCount` values (> 0).
std::vector<float> resampleFrameWeights(std::span<const float> source, std::int64_t targetCount);

// One flag per filter-bank frame (400 samples every 160): true when none of the frame's samples,
// clipped to the signal, differs from zero.
std::vector<bool> silentFrameFlags(std::span<const float> samples, std::int64_t frameCount);

// Writes "[Profiling] <line>" to standard error; a failed write is only logged, as a warning of
// the component that wrote the line.
void writeProfilingLine(std::string_view line, const AppLogger& log);

}  // namespace corvane
