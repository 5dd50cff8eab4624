#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace corvane {

class ANEMemoryOptimizer;

// One local speaker's mask that carries enough clean speech for an embedding.
struct KeptSpeakerMask {
  std::int64_t speakerIndex = 0;
  std::vector<float> mask;       // at the segmentation frame rate
  float activeSum = 0.0f;        // the sum of `mask`
  std::vector<float> resampled;  // at the embedding model's weight-frame count
  std::int64_t firstFrame = 0;   // first frame above 0.001, 0 when none
  std::int64_t lastFrame = 0;    // last such frame, inclusive
};

// What the mask step counted over a run.
struct SpeakerMaskCounters {
  std::int64_t evaluations = 0;
  std::int64_t emptyMasks = 0;
  std::int64_t fallbackMasks = 0;
  std::chrono::steady_clock::duration preparation{};
  std::chrono::steady_clock::duration resampling{};
};

struct SpeakerMaskRules {
  bool excludeOverlap = true;
  double minSegmentDurationSeconds = 1.0;
  std::int64_t weightFrameCount = 0;
};

// The masks of one window's speakers (frames × local speakers, as wide as the first frame; a
// shorter frame reads zeros for its missing speakers) that deserve an embedding, in speaker
// order. Frames where another speaker is also active are left out of a mask when
// `excludeOverlap` is on, unless too little would remain; a speaker with clean weight below a
// fifth of the window is rejected. Throws what the buffer pool throws.
std::vector<KeptSpeakerMask> keptSpeakerMasks(const std::vector<std::vector<float>>& speakerWeights,
                                              double frameDuration, const SpeakerMaskRules& rules,
                                              ANEMemoryOptimizer& memoryOptimizer,
                                              SpeakerMaskCounters& counters);

}  // namespace corvane
