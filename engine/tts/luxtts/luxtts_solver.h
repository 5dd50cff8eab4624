#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The flow-matching arithmetic of a synthesis pass: the time schedule, the uniform alignment
// of frames to tokens, the frame budget, the anchor-Euler update and the seeded noise.
namespace corvane::LuxTtsSolver {

std::vector<double> timeSteps(int numSteps, double tShift);
// Throws LuxTtsError(degenerateDuration) when there are fewer frames than tokens.
std::vector<std::int64_t> tokensIndex(std::int64_t tokensCount, std::int64_t featuresLength);
// ⌈T · (E / P) / speed⌉, or none when that is not finite or does not fit a signed 64-bit
// integer (a speed close to zero).
std::optional<std::int64_t> generatedFrameEstimate(std::int64_t promptFrames,
                                                   std::int64_t promptTokenCount,
                                                   std::int64_t textTokenCount, double speed);
// E + the estimate above; the caller has checked that the estimate exists.
std::int64_t featuresLength(std::int64_t promptFrames, std::int64_t promptTokenCount,
                            std::int64_t textTokenCount, double speed);
std::vector<double> anchorEulerUpdate(std::span<const double> x, std::span<const double> v,
                                      double tCur, double tNext, bool isLast);
// The same rule in single precision on the sampler's buffer, in place: one decoder step.
void anchorEulerStep(std::span<float> x, std::span<const float> v, float tCur, float tNext,
                     bool isLast);
// Frame k of `condition` (featDim values each) = the embedding row that frame k is aligned to.
void writeTextCondition(std::span<const float> embeddings, std::span<const std::int64_t> alignment,
                        std::span<float> condition);
// `count` standard normal values from SplitMix64 seeded with `seed` (0 picks a fixed default),
// one Box–Muller cosine value per two draws.
std::vector<float> noise(std::uint64_t seed, std::size_t count);

}  // namespace corvane::LuxTtsSolver
