#include "engine/diarization/offline/offline_reconstruction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/diarization/diarization_vector_math.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::text::fixedPointText;
using platform::text::integerText;

// The grid is frames × clusters doubles several times over; beyond this it is not a recording.
constexpr double largestGridCells = 1e9;

struct Accumulator {
  double start = 0.0;
  double end = 0.0;
  double scoreSum = 0.0;
  std::int64_t frameCount = 0;
};

std::vector<float> centroidEmbedding(const std::vector<std::vector<double>>& centroids,
                                     std::int64_t cluster) {
  if (centroids.empty()) return {};
  if (cluster < 0 || cluster >= static_cast<std::int64_t>(centroids.size())) {
    return std::vector<float>(centroids.front().size(), 0.0f);
  }
  const auto& centroid = centroids[static_cast<std::size_t>(cluster)];
  return {centroid.begin(), centroid.end()};
}

std::string speakerIdOf(std::int64_t cluster) { return "S" + integerText(cluster + 1); }

float clampedQuality(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

void sortByStart(std::vector<TimedSpeakerSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
    return a.startTimeSeconds < b.startTimeSeconds;
  });
}

}  // namespace

std::vector<TimedSpeakerSegment> OfflineReconstruction::reconstruct(
    const SegmentationOutput& segmentation,
    const std::vector<std::vector<std::int64_t>>& chunkClusters,
    const std::vector<std::vector<double>>& centroids, const Reembed& reembed) const {
  const AppLogger& log = offlineReconstructionLog();
  const double frameDuration = segmentation.frameDuration;
  if (segmentation.numChunks < 1 || segmentation.numFrames < 1 || !(frameDuration > 0.0)) return {};
  if (!std::isfinite(frameDuration)) {
    log.error("Reconstruction skipped: frame duration is not finite");
    return {};
  }
  const double chunkDuration = static_cast<double>(segmentation.numFrames) * frameDuration;
  const auto chunkStart = [&](std::int64_t c) {
    const auto index = static_cast<std::size_t>(c);
    return index < segmentation.chunkOffsets.size()
               ? segmentation.chunkOffsets[index]
               : static_cast<double>(c) * config_.segmentation.windowDurationSeconds;
  };
  double recordingEnd = 0.0;
  for (std::int64_t c = 0; c < segmentation.numChunks; ++c) {
    recordingEnd = std::max(recordingEnd, chunkStart(c) + chunkDuration);
  }
  const std::size_t k = std::max<std::size_t>(centroids.size(), 1);
  const double gridFrames = std::max(1.0, std::ceil(recordingEnd / frameDuration));
  bool finiteOffsets = std::isfinite(recordingEnd);
  for (std::int64_t c = 0; c < segmentation.numChunks; ++c)
    finiteOffsets &= std::isfinite(chunkStart(c));
  if (!finiteOffsets) {
    log.error("Reconstruction skipped: a window offset is not finite");
    return {};
  }
  if (gridFrames * static_cast<double>(k) > largestGridCells) {
    log.error("Reconstruction skipped: a grid of " + fixedPointText(gridFrames, 0) + " frames × " +
              integerText(k) + " clusters is too large");
    return {};
  }
  const auto frames = static_cast<std::size_t>(gridFrames);
  const double mergeGap =
      std::max(config_.postProcessing.minGapDurationSeconds, config_.segmentation.minDurationOff);

  std::vector<std::vector<double>> sums(frames, std::vector<double>(k, 0.0));
  std::vector<std::vector<double>> votes(frames, std::vector<double>(k, 0.0));
  std::vector<double> activity(frames, 0.0);
  std::vector<double> coverage(frames, 0.0);
  std::vector<double> scores(k);
  for (std::int64_t c = 0; c < segmentation.numChunks; ++c) {
    const auto index = static_cast<std::size_t>(c);
    if (index >= segmentation.speakerWeights.size() || segmentation.speakerWeights[index].empty())
      continue;
    static const std::vector<std::int64_t> unassigned;
    const auto& row = index < chunkClusters.size() ? chunkClusters[index] : unassigned;
    const double start = chunkStart(c);
    const auto& chunkFrames = segmentation.speakerWeights[index];
    for (std::size_t j = 0; j < chunkFrames.size(); ++j) {
      const double position =
          std::round((static_cast<double>(j) * frameDuration + start) / frameDuration);
      const auto f = static_cast<std::size_t>(std::clamp(position, 0.0, gridFrames - 1.0));
      std::fill(scores.begin(), scores.end(), 0.0);
      const auto& weights = chunkFrames[j];
      for (std::size_t s = 0; s < std::min(row.size(), weights.size()); ++s) {
        const std::int64_t cluster = row[s];
        if (cluster < 0 || cluster >= static_cast<std::int64_t>(k)) continue;
        scores[cluster] = std::max(scores[cluster], static_cast<double>(weights[s]));
      }
      for (const float weight : weights) activity[f] += weight;
      coverage[f] += 1.0;
      for (std::size_t cluster = 0; cluster < k; ++cluster) {
        if (scores[cluster] > 0.0) {
          sums[f][cluster] += scores[cluster];
          votes[f][cluster] += 1.0;
        }
      }
    }
  }

  const std::int64_t cap =
      std::min<std::int64_t>(segmentation.numSpeakers, static_cast<std::int64_t>(k));
  std::vector<std::int64_t> counts(frames, 0);
  std::map<std::int64_t, std::int64_t> histogram;
  for (std::size_t f = 0; f < frames; ++f) {
    if (coverage[f] <= 0.0) continue;
    auto count = static_cast<std::int64_t>(std::nearbyint(activity[f] / coverage[f]));
    count = std::min(std::max<std::int64_t>(count, 0), cap);
    counts[f] = count;
    ++histogram[count];
  }
  if (!histogram.empty()) {
    std::string text = "Speaker-count histogram ";
    bool first = true;
    for (const auto& [count, number] : histogram) {
      if (!first) text += ", ";
      first = false;
      text += integerText(count) + ":" + integerText(number);
    }
    log.debug(text);
  }

  std::vector<std::vector<std::int64_t>> selected(frames);
  std::vector<std::int64_t> order(k);
  for (std::size_t f = 0; f < frames; ++f) {
    if (counts[f] <= 0) continue;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return sums[f][a] > sums[f][b]; });
    selected[f].assign(order.begin(), order.begin() + counts[f]);
  }
  if (!centroids.empty() && config_.zeroVoteReembed.enabled && reembed) {
    for (const auto& [first, last] :
         zeroVoteRuns(counts, sums, frameDuration, config_.zeroVoteReembed.minDurationSeconds)) {
      const std::string startText = fixedPointText(static_cast<double>(first) * frameDuration, 2);
      const std::string endText = fixedPointText(static_cast<double>(last) * frameDuration, 2);
      const auto embedding = reembed(static_cast<double>(first) * frameDuration,
                                     static_cast<double>(last) * frameDuration);
      std::optional<CosineMatch> match;
      if (embedding) {
        const std::vector<double> vector(embedding->begin(), embedding->end());
        match = bestCosineMatch(vector, centroids);
      }
      if (!match) {
        log.warning("Zero-vote re-embed [" + startText + "s\u2013" + endText +
                    "s]: embedding failed; keeping tie-break assignment");
        continue;
      }
      for (std::int64_t f = first; f < last; ++f) {
        selected[static_cast<std::size_t>(f)] = {static_cast<std::int64_t>(match->index)};
      }
      std::string cosines;
      for (const double cosine : match->cosines) {
        if (!cosines.empty()) cosines += ", ";
        cosines += fixedPointText(cosine, 3);
      }
      log.info("Zero-vote re-embed [" + startText + "s\u2013" + endText + "s]: assigned S" +
               integerText(match->index + 1) + " (cosines [" + cosines + "])");
    }
  }

  std::vector<TimedSpeakerSegment> segments;
  std::map<std::int64_t, Accumulator> open;
  const auto emit = [&](std::int64_t cluster, const Accumulator& run, double end) {
    const double mean =
        run.frameCount > 0 ? run.scoreSum / static_cast<double>(run.frameCount) : 0.0;
    segments.emplace_back(speakerIdOf(cluster), centroidEmbedding(centroids, cluster),
                          static_cast<float>(run.start), static_cast<float>(end),
                          clampedQuality(mean));
  };
  for (std::size_t f = 0; f < frames; ++f) {
    const double frameStart = static_cast<double>(f) * frameDuration;
    const double frameEnd = frameDuration + frameStart;
    const auto& chosen = selected[f];
    for (auto it = open.begin(); it != open.end();) {
      if (std::find(chosen.begin(), chosen.end(), it->first) != chosen.end()) {
        ++it;
        continue;
      }
      if (it->second.start < frameStart) emit(it->first, it->second, frameStart);
      it = open.erase(it);
    }
    for (const std::int64_t cluster : chosen) {
      const double score =
          static_cast<std::size_t>(cluster) < k
              ? (votes[f][cluster] > 0.0 ? sums[f][cluster] / votes[f][cluster] : 0.0)
              : 0.0;
      auto [it, opened] = open.try_emplace(cluster, Accumulator{frameStart, frameEnd, score, 1});
      if (!opened) {
        it->second.end = frameEnd;
        it->second.scoreSum += score;
        ++it->second.frameCount;
      }
    }
  }
  for (const auto& [cluster, run] : open) {
    if (run.start < run.end) emit(cluster, run, run.end);
  }
  return enforceMinimumDuration(mergeGaps(std::move(segments), mergeGap));
}

std::vector<OfflineReconstruction::FrameRun> OfflineReconstruction::zeroVoteRuns(
    const std::vector<std::int64_t>& speakerCounts,
    const std::vector<std::vector<double>>& scoreSums, double frameDuration,
    double minDurationSeconds) {
  const std::size_t frames = std::min(speakerCounts.size(), scoreSums.size());
  if (!(frameDuration > 0.0) || frames == 0) return {};
  std::vector<FrameRun> runs;
  std::optional<std::int64_t> open;
  const auto close = [&](std::int64_t end) {
    if (open && !(minDurationSeconds > static_cast<double>(end - *open) * frameDuration)) {
      runs.emplace_back(*open, end);
    }
    open.reset();
  };
  for (std::size_t f = 0; f < frames; ++f) {
    const bool zeroVote =
        speakerCounts[f] == 1 && std::all_of(scoreSums[f].begin(), scoreSums[f].end(),
                                             [](double sum) { return sum == 0.0; });
    if (zeroVote && !open) open = static_cast<std::int64_t>(f);
    if (!zeroVote) close(static_cast<std::int64_t>(f));
  }
  close(static_cast<std::int64_t>(frames));
  return runs;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::mergeGaps(
    std::vector<TimedSpeakerSegment> segments, double mergeGap) {
  if (segments.empty()) return segments;
  sortByStart(segments);
  std::vector<TimedSpeakerSegment> merged;
  TimedSpeakerSegment current = segments.front();
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const TimedSpeakerSegment& next = segments[i];
    const double gap =
        static_cast<double>(next.startTimeSeconds) - static_cast<double>(current.endTimeSeconds);
    if (next.speakerId == current.speakerId && mergeGap >= gap) {
      const float d1 = current.endTimeSeconds - current.startTimeSeconds;
      const float d2 = next.endTimeSeconds - next.startTimeSeconds;
      const float quality = d1 + d2 > 0.0f
                                ? (d1 * current.qualityScore + d2 * next.qualityScore) / (d1 + d2)
                                : (current.qualityScore + next.qualityScore) * 0.5f;
      current = TimedSpeakerSegment(current.speakerId, current.embedding, current.startTimeSeconds,
                                    std::max(current.endTimeSeconds, next.endTimeSeconds),
                                    std::clamp(quality, 0.0f, 1.0f));
      continue;
    }
    merged.push_back(std::move(current));
    current = next;
  }
  merged.push_back(std::move(current));
  return merged;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::enforceMinimumDuration(
    std::vector<TimedSpeakerSegment> segments) const {
  sortByStart(segments);
  const float minimum = std::max(static_cast<float>(config_.segmentation.minDurationOn),
                                 static_cast<float>(config_.embedding.minSegmentDurationSeconds));
  std::erase_if(segments, [minimum](const TimedSpeakerSegment& segment) {
    return !(segment.endTimeSeconds - segment.startTimeSeconds >= minimum);
  });
  return config_.postProcessing.exclusiveSegments ? makeExclusive(segments) : segments;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::makeExclusive(
    const std::vector<TimedSpeakerSegment>& segments) const {
  const auto minimum = static_cast<float>(config_.embedding.minSegmentDurationSeconds);
  std::vector<TimedSpeakerSegment> exclusive;
  for (const TimedSpeakerSegment& segment : segments) {
    const float start = exclusive.empty()
                            ? segment.startTimeSeconds
                            : std::max(segment.startTimeSeconds, exclusive.back().endTimeSeconds);
    const float end = segment.endTimeSeconds;
    if (!(end > start) || minimum > end - start) continue;
    const float ownDuration = end - segment.startTimeSeconds;
    const float kept = ownDuration > 0.0f ? (end - start) / ownDuration : 1.0f;
    exclusive.emplace_back(segment.speakerId, segment.embedding, start, end,
                           std::clamp(segment.qualityScore * kept, 0.0f, 1.0f));
  }
  return exclusive;
}

std::map<std::string, std::vector<float>> OfflineReconstruction::speakerEmbeddings(
    const std::vector<TimedSpeakerSegment>& segments) {
  std::map<std::string, std::vector<float>> sums;
  std::map<std::string, std::int64_t> counts;
  for (const TimedSpeakerSegment& segment : segments) {
    auto [it, first] = sums.try_emplace(segment.speakerId, segment.embedding);
    if (!first) {
      // One speaker's embeddings share a length; a stranger adds what it shares.
      for (std::size_t i = 0; i < std::min(it->second.size(), segment.embedding.size()); ++i) {
        it->second[i] += segment.embedding[i];
      }
    }
    ++counts[segment.speakerId];
  }
  for (auto& [speaker, sum] : sums) {
    const float scale = 1.0f / static_cast<float>(counts[speaker]);
    for (float& value : sum) value *= scale;
  }
  return sums;
}

}  // namespace corvane
