#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "engine/diarization/sortformer/sortformer_state_updater.h"

namespace corvane {
namespace {

constexpr float kLn2 = 0.6931472f;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

std::int64_t truncatedQuota(std::int64_t perSpeaker, float rate) {
  return static_cast<std::int64_t>(static_cast<float>(perSpeaker) * rate);
}

// Adds `amount` to the `k` best finite scores of one speaker; among equal scores the earlier
// frame is chosen.
void boostBestFrames(std::vector<float>& scores, std::int64_t frames, std::int64_t speakers,
                     std::int64_t speaker, std::int64_t k, float amount,
                     std::vector<std::int64_t>& candidates) {
  candidates.clear();
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    if (scores[static_cast<std::size_t>(frame * speakers + speaker)] != kMinusInfinity) {
      candidates.push_back(frame);
    }
  }
  const std::size_t chosen = std::min(candidates.size(), static_cast<std::size_t>(k));
  const auto score = [&](std::int64_t frame) {
    return scores[static_cast<std::size_t>(frame * speakers + speaker)];
  };
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(chosen),
                    candidates.end(), [&](std::int64_t left, std::int64_t right) {
                      const float a = score(left);
                      const float b = score(right);
                      return a != b ? a > b : left < right;
                    });
  for (std::size_t i = 0; i < chosen; ++i) {
    scores[static_cast<std::size_t>(candidates[i] * speakers + speaker)] += amount;
  }
}

}  // namespace

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state,
                                              SortformerCompressionBuffers& buffers) const {
  if (!state.spkcachePreds) return;
  const std::int64_t n = state.spkcacheLength;
  const std::int64_t capacity = config_.spkcacheLen;
  const std::int64_t speakers = config_.numSpeakers;
  const std::int64_t dims = config_.preEncoderDims;
  const std::int64_t silenceSlots = config_.spkcacheSilFramesPerSpk;
  const float threshold = config_.predScoreThreshold;
  const std::vector<float>& preds = *state.spkcachePreds;

  const std::int64_t perSpeaker = capacity / speakers - silenceSlots;
  const std::int64_t strongQuota = truncatedQuota(perSpeaker, config_.strongBoostRate);
  const std::int64_t weakQuota = truncatedQuota(perSpeaker, config_.weakBoostRate);
  const std::int64_t positiveQuota = truncatedQuota(perSpeaker, config_.minPosScoresRate);

  // The log of twice the chance that the speaker alone is active, with the activities kept off
  // 0 and 1 so that no logarithm runs away.
  std::vector<float>& scores = buffers.scores;
  scores.assign(static_cast<std::size_t>(n * speakers), 0.0f);
  std::vector<float>& silentLogs = buffers.silentLogs;
  silentLogs.assign(static_cast<std::size_t>(speakers), 0.0f);
  for (std::int64_t frame = 0; frame < n; ++frame) {
    const float* activity = preds.data() + frame * speakers;
    float silentSum = 0.0f;
    for (std::int64_t s = 0; s < speakers; ++s) {
      const float clamped = std::min(std::max(activity[s], 0.0f), 1.0f - threshold);
      silentLogs[static_cast<std::size_t>(s)] = std::log1p(-clamped);
      silentSum += silentLogs[static_cast<std::size_t>(s)];
    }
    for (std::int64_t s = 0; s < speakers; ++s) {
      const float active = std::log(std::max(activity[s], threshold));
      scores[static_cast<std::size_t>(frame * speakers + s)] =
          active - silentLogs[static_cast<std::size_t>(s)] + kLn2 + silentSum;
    }
  }

  std::vector<std::int64_t>& positiveFrames = buffers.positiveFrames;
  positiveFrames.assign(static_cast<std::size_t>(speakers), 0);
  for (std::int64_t i = 0; i < n * speakers; ++i) {
    if (preds[static_cast<std::size_t>(i)] > 0.5f && scores[static_cast<std::size_t>(i)] > 0.0f) {
      ++positiveFrames[static_cast<std::size_t>(i % speakers)];
    }
  }
  for (std::int64_t i = 0; i < n * speakers; ++i) {
    float& score = scores[static_cast<std::size_t>(i)];
    if (preds[static_cast<std::size_t>(i)] <= 0.5f) {
      score = kMinusInfinity;
    } else if (score <= 0.0f &&
               positiveFrames[static_cast<std::size_t>(i % speakers)] >= positiveQuota) {
      score = kMinusInfinity;
    }
  }
  for (std::int64_t i = capacity * speakers; i < n * speakers; ++i) {
    scores[static_cast<std::size_t>(i)] += config_.scoresBoostLatest;
  }

  if (n > 0 && speakers >= 1) {
    std::vector<std::int64_t>& candidates = buffers.candidates;
    if (strongQuota >= 1) {
      for (std::int64_t s = 0; s < speakers; ++s) {
        boostBestFrames(scores, n, speakers, s, std::min(n, strongQuota), 2.0f * kLn2, candidates);
      }
    }
    if (weakQuota >= 1) {
      for (std::int64_t s = 0; s < speakers; ++s) {
        boostBestFrames(scores, n, speakers, s, std::min(n, weakQuota), kLn2, candidates);
      }
    }
  }

  // Speaker-major pairs with the silence padding frames last in each block; the padding always
  // wins its slots, so every block ends with its silence slots.
  const std::int64_t padded = n + silenceSlots;
  const auto pairScore = [&](std::int64_t flat) {
    const std::int64_t speaker = flat / padded;
    const std::int64_t frame = flat % padded;
    if (frame >= n) return std::numeric_limits<float>::infinity();
    return scores[static_cast<std::size_t>(frame * speakers + speaker)];
  };
  std::vector<std::int64_t>& pairs = buffers.pairs;
  pairs.resize(static_cast<std::size_t>(padded * speakers));
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<std::int64_t>(i);
  const std::size_t kept =
      std::min(pairs.size(), static_cast<std::size_t>(std::max<std::int64_t>(capacity, 0)));
  std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end(),
                    [&](std::int64_t left, std::int64_t right) {
                      const float a = pairScore(left);
                      const float b = pairScore(right);
                      return a != b ? a > b : left < right;
                    });
  std::vector<std::int64_t>& slots = buffers.slots;
  slots.assign(static_cast<std::size_t>(capacity), SortformerConfig::maxIndex);
  for (std::size_t i = 0; i < kept; ++i) {
    if (pairScore(pairs[i]) != kMinusInfinity) slots[i] = pairs[i];
  }
  std::sort(slots.begin(), slots.end());

  // Built beside the cache, then swapped with it: the old storage serves the next compression,
  // with room for the frames that arrive before it.
  std::vector<float>& cache = buffers.cache;
  cache.clear();
  cache.reserve(state.spkcache.capacity());
  std::vector<float>& cachePreds = buffers.cachePreds;
  cachePreds.clear();
  cachePreds.reserve(std::max(preds.capacity(), static_cast<std::size_t>(capacity * speakers)));
  for (const std::int64_t slot : slots) {
    const std::int64_t frame = slot == SortformerConfig::maxIndex ? n : slot % padded;
    if (frame >= n) {
      cache.insert(cache.end(), state.meanSilenceEmbedding.begin(),
                   state.meanSilenceEmbedding.end());
      cachePreds.insert(cachePreds.end(), static_cast<std::size_t>(speakers), 0.0f);
    } else {
      cache.insert(cache.end(), state.spkcache.begin() + frame * dims,
                   state.spkcache.begin() + (frame + 1) * dims);
      cachePreds.insert(cachePreds.end(), preds.begin() + frame * speakers,
                        preds.begin() + (frame + 1) * speakers);
    }
  }
  std::swap(state.spkcache, cache);
  std::swap(*state.spkcachePreds, cachePreds);
  state.spkcacheLength = capacity;
}

}  // namespace corvane
