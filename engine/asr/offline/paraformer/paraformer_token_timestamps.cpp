#include "engine/asr/offline/paraformer/paraformer_token_timestamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"
#include "engine/asr/offline/paraformer/paraformer_config.h"

namespace corvane {
namespace {

constexpr int paraformerUpsampling = 3;
constexpr float paraformerTailWeight = 0.45f;
constexpr float paraformerFireThreshold = 0.9999f;
constexpr double paraformerPositionSeconds = 0.02;
constexpr double paraformerEnergySeconds = 0.01;
constexpr float paraformerSmallestTheta = 0.0001f;
constexpr double paraformerSmallestLastCap = 0.4;
constexpr long long paraformerShortestRun = 3;
constexpr double paraformerShortestSlot = 0.1;
constexpr std::string_view paraformerWordStart = "\xE2\x96\x81";  // U+2581
constexpr std::string_view paraformerContinued = "@@";

struct RawSegment {
  std::string text;
  double start = 0;
  double end = 0;
};

std::vector<int> paraformerFires(std::span<const float> alphas, std::size_t pieceCount) {
  std::vector<float> weights;
  weights.reserve(alphas.size() * paraformerUpsampling + 1);
  for (const float alpha : alphas) weights.insert(weights.end(), paraformerUpsampling, alpha);
  weights.push_back(paraformerTailWeight);
  std::vector<int> fires = cifFirePositions(weights, paraformerFireThreshold);
  if (fires.size() != pieceCount + 1) {
    float total = 0.0f;
    for (const float weight : weights) total += weight;
    const float scale = static_cast<float>(pieceCount + 1) / std::max(total, 0.000001f);
    for (float& weight : weights) weight *= scale;
    fires = cifFirePositions(weights, paraformerFireThreshold);
  }
  return fires;
}

}  // namespace

std::vector<float> frameRmsEnergies(std::span<const float> samples, int sampleRate,
                                    double frameSeconds) {
  const std::size_t length =
      std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate * frameSeconds));
  if (length >= samples.size()) return {};
  std::vector<float> energies(samples.size() / length);
  for (std::size_t f = 0; f < energies.size(); ++f) {
    float squares = 0.0f;
    for (std::size_t i = 0; i < length; ++i) {
      const float sample = samples[f * length + i];
      squares += sample * sample;
    }
    energies[f] = std::sqrt(squares / static_cast<float>(length));
  }
  return energies;
}

std::vector<float> movingAverage(std::span<const float> values, int window) {
  const long long count = static_cast<long long>(values.size());
  if (window < 2 || window >= count) return {values.begin(), values.end()};
  const long long half = window / 2;
  std::vector<float> smoothed(values.size());
  for (long long i = 0; i < count; ++i) {
    const long long from = std::max(0LL, i - half);
    const long long to = std::min(count - 1, i + half);
    float sum = 0.0f;
    for (long long j = from; j <= to; ++j) sum += values[static_cast<std::size_t>(j)];
    smoothed[static_cast<std::size_t>(i)] = sum / static_cast<float>(to - from + 1);
  }
  return smoothed;
}

float percentile(std::span<const float> values, float fraction) {
  if (values.empty()) return 0.0f;
  std::vector<float> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const float position = fraction * static_cast<float>(sorted.size() - 1);
  const long long index = std::clamp<long long>(static_cast<long long>(position), 0,
                                                static_cast<long long>(sorted.size()) - 1);
  return sorted[static_cast<std::size_t>(index)];
}

std::vector<TimestampedSegment> paraformerTokenTimestamps(std::span<const std::string> pieces,
                                                          std::span<const float> alphas,
                                                          std::span<const float> samples) {
  if (pieces.empty()) return {};
  const std::vector<int> fires = paraformerFires(alphas, pieces.size());
  if (fires.size() < 2) return {};
  std::vector<double> times(fires.size());
  for (std::size_t k = 0; k < fires.size(); ++k) times[k] = fires[k] * paraformerPositionSeconds;

  const std::vector<float> energy = movingAverage(
      frameRmsEnergies(samples, ParaformerConfig::sampleRate, paraformerEnergySeconds), 3);
  const float theta = energy.empty()
                          ? paraformerSmallestTheta
                          : std::max(paraformerSmallestTheta, 2.5f * percentile(energy, 0.1f));

  const std::size_t m = std::min(fires.size() - 1, pieces.size());
  float gap = 0.3f;
  if (m >= 2) {
    std::vector<float> gaps;
    for (std::size_t k = 0; k + 1 < m; ++k)
      gaps.push_back(static_cast<float>(times[k + 1] - times[k]));
    gap = percentile(gaps, 0.5f);
  }
  const double cap = 2.0 * static_cast<double>(gap);
  const double total = static_cast<double>(samples.size()) / ParaformerConfig::sampleRate;

  std::vector<RawSegment> raw;
  double previousEnd = 0.0;
  const long long lastEnergy = static_cast<long long>(energy.size()) - 1;
  for (std::size_t h = 0; h < m; ++h) {
    const double start = times[h];
    double duration;
    if (h + 1 < m) {
      duration = times[h + 1] - times[h];
    } else {
      const double remaining = total - start;
      duration = paraformerSmallestLastCap >= cap ? std::min(paraformerSmallestLastCap, remaining)
                                                  : std::min(cap, remaining);
    }
    bool placed = false;
    if (!energy.empty()) {
      const double windowEnd = std::min(start + 1.5 * duration + 0.15, total);
      const long long lo =
          std::max(0LL, static_cast<long long>(previousEnd / paraformerEnergySeconds));
      long long hi = static_cast<long long>(windowEnd / paraformerEnergySeconds);
      hi = std::min(std::max(hi, lo), lastEnergy);
      if (windowEnd > previousEnd && lo <= lastEnergy) {
        const long long target = static_cast<long long>(start / paraformerEnergySeconds);
        long long bestFirst = -1;
        long long bestLast = -1;
        long long bestDistance = 0;
        for (long long i = lo; i <= hi;) {
          if (energy[static_cast<std::size_t>(i)] > theta) {
            long long j = i;
            while (j <= hi && energy[static_cast<std::size_t>(j)] > theta) ++j;
            if (j - i >= paraformerShortestRun) {
              const long long distance = std::llabs(i + (j - 1) - 2 * target);
              if (bestFirst < 0 || distance < bestDistance) {
                bestFirst = i;
                bestLast = j - 1;
                bestDistance = distance;
              }
            }
            i = j;
          } else {
            ++i;
          }
        }
        if (bestFirst >= 0) {
          raw.push_back(
              {pieces[h], bestFirst * paraformerEnergySeconds, bestLast * paraformerEnergySeconds});
          previousEnd = raw.back().end;
          placed = true;
        }
      }
    }
    if (!placed) {
      const double end = std::min(previousEnd + std::max(duration, paraformerShortestSlot), total);
      raw.push_back({pieces[h], previousEnd, end});
      previousEnd = end;
    }
  }

  std::vector<TimestampedSegment> segments;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string text = raw[i].text;
    const double start = raw[i].start;
    double end = raw[i].end;
    while (text.ends_with(paraformerContinued)) {
      text.erase(text.size() - paraformerContinued.size());
      if (i + 1 >= raw.size()) break;
      ++i;
      std::string_view next = raw[i].text;
      if (next.starts_with(paraformerWordStart)) next.remove_prefix(paraformerWordStart.size());
      text += next;
      end = raw[i].end;
    }
    if (text.starts_with(paraformerWordStart)) text.erase(0, paraformerWordStart.size());
    if (text.empty()) continue;
    segments.push_back({text, std::isfinite(start) && start >= 0 ? start : 0.0, end});
  }
  return segments;
}

}  // namespace corvane
