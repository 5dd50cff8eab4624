#include "engine/foundation/fsmn_vad_segmenter.h"

#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr float kSpeechScore = 0.2f;
constexpr int kVoteWindow = 20;
constexpr int kStartVotes = 15;
constexpr int kContinueVotes = 16;
constexpr std::int64_t kStartLookBack = 35;
constexpr std::int64_t kEndSilence = 80;
constexpr std::int64_t kEndPlacedBack = 70;
constexpr std::int64_t kLongestSegment = 6000;
constexpr std::int64_t kFrameMs = 10;

enum class Phase { idle, speech, trailingSilence };

}  // namespace

std::vector<FsmnVadSegment> fsmnSegmentsFromScores(std::span<const float> scores) {
  std::vector<FsmnVadSegment> segments;
  std::array<bool, kVoteWindow> ring{};
  std::size_t oldest = 0;
  int count = 0;
  Phase phase = Phase::idle;
  std::int64_t segStart = 0;
  std::int64_t silence = 0;

  const auto emit = [&](std::int64_t endFrame) {
    segments.push_back({segStart * kFrameMs, endFrame * kFrameMs});
    phase = Phase::idle;
  };

  for (std::size_t index = 0; index < scores.size(); ++index) {
    const auto j = static_cast<std::int64_t>(index);
    const bool flag = scores[index] <= kSpeechScore;
    count += static_cast<int>(flag) - static_cast<int>(ring[oldest]);
    ring[oldest] = flag;
    oldest = (oldest + 1) % kVoteWindow;

    switch (phase) {
      case Phase::idle:
        if (count < kStartVotes) {
          continue;
        }
        phase = Phase::speech;
        segStart = std::max<std::int64_t>(0, j - kStartLookBack);
        silence = 0;
        break;
      case Phase::speech:
        if (count >= kContinueVotes) {
          silence = 0;
        } else {
          phase = Phase::trailingSilence;
          silence = 1;
        }
        break;
      case Phase::trailingSilence:
        if (count >= kStartVotes) {
          phase = Phase::speech;
          silence = 0;
        } else if (++silence == kEndSilence) {
          emit(j - kEndPlacedBack);
          continue;
        }
        break;
    }
    if (j - segStart >= kLongestSegment) {
      emit(j);
    }
  }
  if (phase != Phase::idle) {
    emit(static_cast<std::int64_t>(scores.size()));
  }
  return segments;
}

}  // namespace corvane
