#include "engine/foundation/speech_segmenter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {

namespace {

constexpr std::int64_t kChunkSize = 4096;

// The longest candidate, the earliest of equals, among those `accepts` lets through.
template <typename Accepts>
std::optional<CandidateSilence> longestCandidate(const std::vector<CandidateSilence>& candidates,
                                                 Accepts accepts) {
  std::optional<CandidateSilence> best;
  for (const CandidateSilence& candidate : candidates) {
    if (accepts(candidate) && (!best || candidate.duration > best->duration)) {
      best = candidate;
    }
  }
  return best;
}

class SpeechScan {
 public:
  SpeechScan(std::int64_t sampleCount, const VadSegmentationConfig& config,
             VadThresholds thresholds)
      : sampleCount_(sampleCount),
        config_(config),
        thresholds_(thresholds),
        minSpeechSamples_(vadSampleCount(config.minSpeechDuration)),
        minSilenceSamples_(vadSampleCount(config.minSilenceDuration)),
        minSilenceAtMaxSpeechSamples_(vadSampleCount(config.minSilenceAtMaxSpeech)) {
    if (!std::isinf(config.maxSpeechDuration)) {
      const std::int64_t padSamples = vadSampleCount(config.speechPadding);
      maxSpeechSamples_ = std::max<std::int64_t>(
          0, vadSampleCount(config.maxSpeechDuration) - kChunkSize - 2 * padSamples);
    }
  }

  void chunk(std::int64_t cur, float p) {
    if (p >= thresholds_.speech) {
      if (tempEnd_ && cur - *tempEnd_ > minSilenceAtMaxSpeechSamples_) {
        candidates_.push_back({*tempEnd_, cur - *tempEnd_, minProbability_.value_or(1.0f)});
      }
      tempEnd_.reset();
      minProbability_.reset();
      if (!triggered_) {
        triggered_ = true;
        start_ = cur;
        return;
      }
    } else if (!triggered_) {
      return;
    }
    if (maxSpeechSamples_ && cur - start_ > *maxSpeechSamples_) {
      split(cur, p);
      return;
    }
    if (p >= thresholds_.negative) {
      return;
    }
    silence(cur, p);
  }

  // Closes speech still open after the last chunk and pads what was found.
  std::vector<SpeechSegment> finish() {
    if (triggered_ && start_ < sampleCount_ && sampleCount_ - start_ >= minSpeechSamples_) {
      segments_.push_back({start_, sampleCount_});
    }
    pad();
    return std::move(segments_);
  }

 private:
  void silence(std::int64_t cur, float p) {
    if (!tempEnd_) {
      tempEnd_ = cur;
    }
    minProbability_ = std::min(minProbability_.value_or(p), p);
    if (cur - *tempEnd_ >= minSilenceSamples_) {
      endSpeech();
    }
  }

  void endSpeech() {
    keep(start_, *tempEnd_);
    stop();
  }

  void split(std::int64_t cur, float p) {
    const std::optional<CandidateSilence> chosen = splitPoint();
    keep(start_, chosen ? chosen->start : cur);
    candidates_.clear();
    if (!chosen || chosen->start + chosen->duration >= cur) {
      stop();
      return;
    }
    // Speech goes on from where it resumed after the chosen silence.
    start_ = chosen->start + chosen->duration;
    tempEnd_.reset();
    minProbability_.reset();
    if (p < thresholds_.negative) {
      silence(cur, p);
    }
  }

  std::optional<CandidateSilence> splitPoint() const {
    const float quietEnough = config_.silenceThresholdForSplit;
    if (auto quiet = longestCandidate(candidates_, [quietEnough](const CandidateSilence& c) {
          return c.minProbability <= quietEnough;
        })) {
      return quiet;
    }
    if (candidates_.empty()) {
      return std::nullopt;
    }
    if (config_.useMaxPossibleSilenceAtMaxSpeech) {
      return longestCandidate(candidates_, [](const CandidateSilence&) { return true; });
    }
    return candidates_.back();
  }

  void keep(std::int64_t start, std::int64_t end) {
    if (start < end && end - start >= minSpeechSamples_) {
      segments_.push_back({start, std::min(end, sampleCount_)});
    }
  }

  void stop() {
    candidates_.clear();
    triggered_ = false;
    tempEnd_.reset();
    minProbability_.reset();
  }

  void pad() {
    const std::int64_t padSamples = vadSampleCount(config_.speechPadding);
    const std::int64_t length = sampleCount_;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      SpeechSegment& segment = segments_[k];
      if (k == 0) {
        segment.start = std::max<std::int64_t>(0, segment.start - padSamples);
      }
      if (k + 1 == segments_.size()) {
        segment.end = std::min(segment.end + padSamples, length);
        break;
      }
      SpeechSegment& next = segments_[k + 1];
      const std::int64_t gap = next.start - segment.end;
      const std::int64_t shift = gap < 2 * padSamples ? gap / 2 : padSamples;
      segment.end = std::min(segment.end + shift, length);
      next.start = std::max<std::int64_t>(0, next.start - shift);
    }
    std::vector<SpeechSegment> kept;
    kept.reserve(segments_.size());
    for (const SpeechSegment& segment : segments_) {
      const std::int64_t s = std::max<std::int64_t>(0, std::min(segment.start, length));
      const std::int64_t e = std::max(s, std::min(segment.end, length));
      if (s < e) {
        kept.push_back({s, e});
      }
    }
    segments_ = std::move(kept);
  }

  const std::int64_t sampleCount_;
  const VadSegmentationConfig& config_;
  const VadThresholds thresholds_;
  const std::int64_t minSpeechSamples_;
  const std::int64_t minSilenceSamples_;
  const std::int64_t minSilenceAtMaxSpeechSamples_;
  std::optional<std::int64_t> maxSpeechSamples_;

  bool triggered_ = false;
  std::int64_t start_ = 0;
  std::optional<std::int64_t> tempEnd_;
  std::optional<float> minProbability_;
  std::vector<CandidateSilence> candidates_;
  std::vector<SpeechSegment> segments_;
};

}  // namespace

std::vector<SpeechSegment> segmentSpeechProbabilities(std::span<const float> probabilities,
                                                      std::int64_t sampleCount,
                                                      const VadSegmentationConfig& config,
                                                      VadThresholds thresholds) {
  config.validate();
  if (probabilities.empty() || sampleCount <= 0) {
    return {};
  }
  SpeechScan scan(sampleCount, config, thresholds);
  for (std::size_t i = 0; i < probabilities.size(); ++i) {
    scan.chunk(static_cast<std::int64_t>(i) * kChunkSize, probabilities[i]);
  }
  return scan.finish();
}

}  // namespace corvane
