#include "engine/diarization/nemotron3/nemotron3_state_updater.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace corvane {

namespace {

constexpr float kNemotron3Ln2 = 0.6931472f;
constexpr float kNemotron3NegativeInfinity = -std::numeric_limits<float>::infinity();

std::size_t nemotron3Size(std::int64_t value) { return static_cast<std::size_t>(value); }

}  // namespace

Nemotron3StreamingState::Nemotron3StreamingState(const Nemotron3Config& config)
    : spkcache(nemotron3Size(config.spkcacheLen * config.preEncoderDims), 0.0f),
      spkcachePreds(nemotron3Size(config.spkcacheLen * config.numSpeakers), 0.0f),
      fifo(nemotron3Size(config.fifoLen * config.preEncoderDims), 0.0f),
      fifoPreds(nemotron3Size(config.fifoLen * config.numSpeakers), 0.0f) {}

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config,
                                             std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {}

void Nemotron3StateUpdater::update(Nemotron3StreamingState& state,
                                   std::span<const float> chunkEmbeddings,
                                   std::int64_t chunkEncLength, std::span<const float> predictions,
                                   std::span<const float> highResPredictions, std::int64_t lc,
                                   std::int64_t rc, Nemotron3ChunkResult& result,
                                   Buffers& buffers) const {
  const std::int64_t S = config_.numSpeakers;
  const std::int64_t E = config_.preEncoderDims;
  const std::int64_t U = config_.upsampleFactor;
  const std::int64_t L = config_.spkcacheLen;
  const std::int64_t C = state.spkcacheLength;
  const std::int64_t F = state.fifoLength;
  const std::int64_t coreFrames = config_.chunkEncFrames() - lc - rc;
  const std::int64_t V = std::min(std::max<std::int64_t>(chunkEncLength - lc, 0), coreFrames);

  const auto at = [](std::span<const float> values, std::int64_t start, std::int64_t count) {
    return values.subspan(nemotron3Size(start), nemotron3Size(count));
  };
  const auto cachePreds = at(predictions, 0, C * S);
  const auto freshFifoPreds = at(predictions, C * S, F * S);
  const auto corePreds = at(predictions, (C + F + lc) * S, V * S);

  const auto highRes = at(highResPredictions, U * (C + F + lc) * S, V * U * S);
  result.probabilities.assign(highRes.begin(), highRes.end());
  result.frameCount = V * U;
  result.numSpeakers = S;

  // The queue: the FIFO's frames, then the chunk's core.
  const std::int64_t K = F + V;
  std::vector<float>& queue = buffers.queue;
  queue.resize(nemotron3Size(K * E));
  std::copy_n(state.fifo.begin(), F * E, queue.begin());
  const auto coreEmbeddings = at(chunkEmbeddings, lc * E, V * E);
  std::copy(coreEmbeddings.begin(), coreEmbeddings.end(), queue.begin() + F * E);
  std::vector<float>& queuePreds = buffers.queuePreds;
  queuePreds.resize(nemotron3Size(K * S));
  std::copy(freshFifoPreds.begin(), freshFifoPreds.end(), queuePreds.begin());
  std::copy(corePreds.begin(), corePreds.end(), queuePreds.begin() + F * S);

  std::int64_t popped = 0;
  if (V == 0) {
    popped = F;
  } else if (K > config_.fifoLen) {
    popped = std::min(std::max(config_.spkcacheUpdatePeriod, K - config_.fifoLen), K);
  }

  std::fill(state.fifo.begin(), state.fifo.end(), 0.0f);
  std::copy(queue.begin() + popped * E, queue.end(), state.fifo.begin());
  std::fill(state.fifoPreds.begin(), state.fifoPreds.end(), 0.0f);
  std::copy(queuePreds.begin() + popped * S, queuePreds.end(), state.fifoPreds.begin());
  state.fifoLength = K - popped;

  const std::int64_t N = C + popped;
  if (N > L) {
    std::vector<float>& embeddings = buffers.overflow;
    embeddings.resize(nemotron3Size(N * E));
    std::copy_n(state.spkcache.begin(), C * E, embeddings.begin());
    std::copy_n(queue.begin(), popped * E, embeddings.begin() + C * E);
    std::vector<float>& cachePredictions = buffers.overflowPreds;
    cachePredictions.resize(nemotron3Size(N * S));
    // Once compressed, the cache keeps the predictions its frames were chosen by.
    if (state.spkcacheCompressed) {
      std::copy_n(state.spkcachePreds.begin(), C * S, cachePredictions.begin());
    } else {
      std::copy(cachePreds.begin(), cachePreds.end(), cachePredictions.begin());
    }
    std::copy_n(queuePreds.begin(), popped * S, cachePredictions.begin() + C * S);
    compressSpeakerCache(embeddings, cachePredictions, N, buffers.compressed, buffers);
    // Both hold the cache's full size: the old storage takes the next compression.
    std::swap(state.spkcache, buffers.compressed.embeddings);
    std::swap(state.spkcachePreds, buffers.compressed.predictions);
    state.spkcacheLength = L;
    state.spkcacheCompressed = true;
  } else if (popped > 0) {
    std::copy_n(queue.begin(), popped * E, state.spkcache.begin() + C * E);
    std::copy_n(queuePreds.begin(), popped * S, state.spkcachePreds.begin() + C * S);
    state.spkcacheLength = N;
  }
}

void Nemotron3StateUpdater::logPredictionScores(std::span<const float> predictions,
                                                std::int64_t frameCount,
                                                std::vector<float>& scores) const {
  const std::int64_t S = config_.numSpeakers;
  const float low = config_.predScoreThreshold;
  const float high = std::numeric_limits<float>::max();
  const auto logNot = [&](float p) { return std::log(std::clamp(1.0f - p, low, high)); };
  scores.resize(nemotron3Size(frameCount * S));
  for (std::int64_t frame = 0; frame < frameCount; ++frame) {
    const float* p = predictions.data() + frame * S;
    float sumNot = 0.0f;
    for (std::int64_t s = 0; s < S; ++s) sumNot += logNot(p[s]);
    for (std::int64_t s = 0; s < S; ++s) {
      scores[nemotron3Size(frame * S + s)] =
          std::log(std::clamp(p[s], low, high)) - logNot(p[s]) + sumNot + kNemotron3Ln2;
    }
  }
}

void Nemotron3StateUpdater::disableLowScores(std::span<const float> predictions,
                                             std::span<float> scores, std::int64_t frameCount,
                                             std::int64_t minPositiveCount) const {
  const std::int64_t S = config_.numSpeakers;
  // Speaker by speaker: the positives of one speaker decide only that speaker's scores.
  for (std::int64_t s = 0; s < S; ++s) {
    std::int64_t positives = 0;
    for (std::int64_t i = s; i < frameCount * S; i += S) {
      if (predictions[nemotron3Size(i)] > 0.5f && scores[nemotron3Size(i)] > 0.0f) ++positives;
    }
    for (std::int64_t i = s; i < frameCount * S; i += S) {
      float& score = scores[nemotron3Size(i)];
      if (!(predictions[nemotron3Size(i)] > 0.5f)) {
        score = kNemotron3NegativeInfinity;
      } else if (score <= 0.0f && positives >= minPositiveCount) {
        score = kNemotron3NegativeInfinity;
      }
    }
  }
}

void Nemotron3StateUpdater::boostTopScores(std::span<float> scores, std::int64_t frameCount,
                                           std::int64_t count, float scale,
                                           std::vector<std::int64_t>& ranked) const {
  if (count <= 0 || frameCount <= 0) return;
  const std::int64_t S = config_.numSpeakers;
  std::vector<std::int64_t>& frames = ranked;
  for (std::int64_t s = 0; s < S; ++s) {
    frames.clear();
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
      if (scores[nemotron3Size(frame * S + s)] != kNemotron3NegativeInfinity) {
        frames.push_back(frame);
      }
    }
    const auto taken = std::min<std::size_t>(frames.size(), nemotron3Size(count));
    const auto score = [&](std::int64_t frame) { return scores[nemotron3Size(frame * S + s)]; };
    std::partial_sort(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(taken),
                      frames.end(), [&](std::int64_t a, std::int64_t b) {
                        return score(a) > score(b) || (score(a) == score(b) && a < b);
                      });
    for (std::size_t i = 0; i < taken; ++i) {
      scores[nemotron3Size(frames[i] * S + s)] += scale * kNemotron3Ln2;
    }
  }
}

void Nemotron3StateUpdater::topKIndices(std::span<const float> scores, std::int64_t frameCount,
                                        ChosenFrames& chosen,
                                        std::vector<std::int64_t>& ranked) const {
  const std::int64_t S = config_.numSpeakers;
  const std::int64_t L = config_.spkcacheLen;
  const std::int64_t M = frameCount;
  const std::int64_t realFrames = M - config_.spkcacheSilFramesPerSpk;
  const std::int64_t k = std::min(M * S, L);
  // Flat index frame + M × speaker: speaker by speaker, frames in order.
  const auto score = [&](std::int64_t flat) {
    return scores[nemotron3Size((flat % M) * S + flat / M)];
  };
  std::vector<std::int64_t>& flat = ranked;
  flat.resize(nemotron3Size(M * S));
  std::iota(flat.begin(), flat.end(), 0);
  std::partial_sort(flat.begin(), flat.begin() + k, flat.end(),
                    [&](std::int64_t a, std::int64_t b) {
                      const float sa = score(a);
                      const float sb = score(b);
                      return sa > sb || (sa == sb && a < b);
                    });
  // The chosen pairs in flat order, then each slot's frame, in place.
  std::vector<std::int64_t>& slots = chosen.indices;
  slots.assign(nemotron3Size(L), config_.maxIndex);
  std::size_t written = 0;
  for (std::int64_t rank = 0; rank < k; ++rank) {
    if (score(flat[nemotron3Size(rank)]) != kNemotron3NegativeInfinity) {
      slots[written++] = flat[nemotron3Size(rank)];
    }
  }
  std::sort(slots.begin(), slots.end());

  chosen.disabled.assign(nemotron3Size(L), false);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::int64_t frame = slots[i] == config_.maxIndex ? -1 : slots[i] % M;
    if (frame < 0 || frame >= realFrames) {
      chosen.disabled[i] = true;
      slots[i] = 0;
    } else {
      slots[i] = frame;
    }
  }
}

void Nemotron3StateUpdater::compressSpeakerCache(std::span<const float> embeddings,
                                                 std::span<const float> predictions,
                                                 std::int64_t frameCount, CompressedCache& cache,
                                                 Buffers& buffers) const {
  const std::int64_t S = config_.numSpeakers;
  const std::int64_t E = config_.preEncoderDims;
  const std::int64_t L = config_.spkcacheLen;
  const std::int64_t N = frameCount;
  const std::int64_t silence = config_.spkcacheSilFramesPerSpk;

  const float budget = static_cast<float>(L / S - silence);
  const auto countOf = [budget](float rate) { return static_cast<std::int64_t>(rate * budget); };
  std::vector<float>& scores = buffers.scores;
  logPredictionScores(predictions, N, scores);
  disableLowScores(predictions, scores, N, countOf(config_.minPosScoresRate));
  if (config_.scoresBoostLatest > 0.0f && L < N) {
    for (std::int64_t i = L * S; i < N * S; ++i) {
      if (scores[nemotron3Size(i)] != kNemotron3NegativeInfinity) {
        scores[nemotron3Size(i)] += config_.scoresBoostLatest;
      }
    }
  }
  boostTopScores(scores, N, countOf(config_.strongBoostRate), 2.0f, buffers.ranked);
  boostTopScores(scores, N, countOf(config_.weakBoostRate), 1.0f, buffers.ranked);
  scores.resize(nemotron3Size((N + silence) * S), std::numeric_limits<float>::infinity());
  ChosenFrames& chosen = buffers.chosen;
  topKIndices(scores, N + silence, chosen, buffers.ranked);

  cache.embeddings.assign(nemotron3Size(L * E), 0.0f);
  cache.predictions.assign(nemotron3Size(L * S), 0.0f);
  for (std::int64_t i = 0; i < L; ++i) {
    float* row = cache.embeddings.data() + i * E;
    if (chosen.disabled[nemotron3Size(i)]) {
      std::copy_n(silenceEmbedding_.begin(),
                  std::min<std::int64_t>(E, static_cast<std::int64_t>(silenceEmbedding_.size())),
                  row);
      continue;
    }
    const std::int64_t frame = chosen.indices[nemotron3Size(i)];
    std::copy_n(embeddings.begin() + frame * E, E, row);
    std::copy_n(predictions.begin() + frame * S, S, cache.predictions.begin() + i * S);
  }
}

}  // namespace corvane
