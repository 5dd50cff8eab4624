// Where the chunks of a long recording start, how much they read and where the last one stops.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"

namespace corvane {
namespace {

constexpr std::int64_t modelWindow = ChunkProcessor::paddedChunkSamples;
constexpr std::int64_t sampleRate = 16000;
constexpr std::int64_t primarySearchRadius = 50;
constexpr std::int64_t fallbackSearchRadius = 6;
// Every chunk starts at least this far before the previous chunk's body ends.
constexpr std::int64_t overlapFloor = 7680;
constexpr double quietRatio = 0.05;
constexpr double fallbackQuietRatio = 0.35;
constexpr double loudRatio = 0.8;
constexpr std::int64_t onsetWindow = 3200;
constexpr std::int64_t onsetBlock = 320;
constexpr double onsetRms = 0.003;
constexpr std::int64_t trailingBlock = 1280;
constexpr double trailingRms = 0.0005;

std::int64_t snapped(std::int64_t samples) {
  return (samples / ChunkProcessor::samplesPerFrame) * ChunkProcessor::samplesPerFrame;
}

// The element at index count / 2 of the values in ascending order (the upper middle one).
float median(std::vector<float> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The overlap in samples; a non-finite or negative overlap reads as none, a huge one is capped
// (the stride takes at most half a chunk anyway).
std::int64_t overlapSamples(double overlapSeconds) {
  const double samples = overlapSeconds * static_cast<double>(sampleRate);
  if (!(samples > 0)) return 0;
  if (samples >= 1e15) return static_cast<std::int64_t>(1e15);
  return static_cast<std::int64_t>(samples);
}

struct QuietBoundary {
  std::int64_t boundary = 0;
  float energy = 0;
  float medianEnergy = 0;
};

}  // namespace

ChunkProcessor::ChunkGeometry ChunkProcessor::chunkGeometry(
    bool usesMelChunkContext, std::optional<AsrModelVersion> version) const {
  ChunkGeometry geometry;
  geometry.contextSamples = usesMelChunkContext ? melContextSamples_ : 0;
  geometry.chunkSamples =
      snapped(std::max(modelWindow - geometry.contextSamples - samplesPerMelHop, samplesPerFrame));
  geometry.warmupPrefixSamples = !usesMelChunkContext && version && isV3Family(*version)
                                     ? noMelWarmupPrefixFrames_ * samplesPerFrame
                                     : 0;
  geometry.strideSamples = strideSamples(geometry.chunkSamples);
  return geometry;
}

std::int64_t ChunkProcessor::strideSamples(std::int64_t chunkSamples) const {
  const std::int64_t overlap = snapped(std::min(chunkSamples / 2, overlapSamples(overlapSeconds_)));
  return snapped(std::max(chunkSamples - overlap, samplesPerFrame));
}

std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::uniformChunkStarts(
    std::int64_t strideSamples) const {
  std::vector<ChunkStartDecision> starts{{0, false}};
  if (strideSamples <= 0) return starts;
  for (std::int64_t start = strideSamples; start < totalSamples_; start += strideSamples) {
    starts.push_back({start, false});
  }
  return starts;
}

float ChunkProcessor::boundaryEnergy(std::int64_t center, std::int64_t halfWidth) const {
  const std::int64_t begin = std::max<std::int64_t>(center - halfWidth, 0);
  const std::int64_t end = std::min(center + halfWidth, totalSamples_);
  if (end <= begin) return 0;
  const std::vector<float> window = readSamples(begin, end - begin);
  double sum = 0;
  for (const float sample : window) sum += static_cast<double>(sample) * sample;
  return static_cast<float>(sum / static_cast<double>(window.size()));
}

bool ChunkProcessor::speechFollows(std::int64_t position) const {
  std::int64_t examined = 0;
  std::int64_t blockStart = position;
  while (examined < onsetWindow) {
    if (blockStart >= totalSamples_) return true;
    const std::int64_t length = std::min(onsetBlock, totalSamples_ - blockStart);
    if (rootMeanSquare(blockStart, length) >= onsetRms) return true;
    blockStart += length;
    examined += length;
  }
  return false;
}

std::int64_t ChunkProcessor::trailingSpeechEnd() const {
  if (totalSamples_ <= 0) return totalSamples_;
  std::int64_t end = totalSamples_;
  while (true) {
    const std::int64_t start = std::max<std::int64_t>(end - trailingBlock, 0);
    if (rootMeanSquare(start, end - start) >= trailingRms) return end;
    if (end <= trailingBlock) return totalSamples_;
    end = start;
  }
}

std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::planChunkStarts(
    std::int64_t chunkSamples, std::int64_t strideSamples, bool allowWarmupPrefix,
    std::optional<std::int64_t> warmupPrefixSamples) const {
  std::vector<ChunkStartDecision> decisions{{0, false}};
  const std::int64_t total = totalSamples_;
  if (total <= 0 || strideSamples <= 0) return decisions;
  const std::int64_t lastFrame = (total - 1) / samplesPerFrame;
  const std::int64_t warmupSamples =
      allowWarmupPrefix ? warmupPrefixSamples.value_or(noMelWarmupPrefixFrames_ * samplesPerFrame)
                        : 0;
  // The samples a chunk decodes past its start: a warm-up prefix is read before the start but
  // comes out of the chunk's length, so such a chunk ends earlier.
  const auto bodyLength = [&](std::int64_t start, bool warm) {
    const std::int64_t prefix = warm ? std::min(start, warmupSamples) : 0;
    return std::max(chunkSamples - prefix, samplesPerFrame);
  };

  // The quietest frame boundary within `radius` frames of frame u that lies in (prev, latest].
  const auto quietestBoundary = [&](std::int64_t u, std::int64_t radius, std::int64_t previous,
                                    std::int64_t latest) -> std::optional<QuietBoundary> {
    std::vector<float> energies;
    std::optional<QuietBoundary> lowest;
    const std::int64_t last = std::min(u + radius, lastFrame);
    for (std::int64_t k = std::max<std::int64_t>(1, u - radius); k <= last; ++k) {
      const std::int64_t boundary = k * samplesPerFrame;
      if (boundary <= previous || boundary > latest) continue;
      const float energy = boundaryEnergy(boundary, samplesPerFrame);
      energies.push_back(energy);
      if (!lowest || energy < lowest->energy) lowest = QuietBoundary{boundary, energy, 0};
    }
    if (lowest) lowest->medianEnergy = median(std::move(energies));
    return lowest;
  };
  const auto isQuiet = [](const QuietBoundary& candidate, double ratio) {
    return candidate.medianEnergy > 0 ? candidate.energy <= ratio * candidate.medianEnergy
                                      : candidate.energy <= 0;
  };

  std::int64_t previous = 0;
  std::int64_t previousBody = bodyLength(0, false);
  for (std::int64_t nominal = strideSamples; nominal < total; nominal += strideSamples) {
    const std::int64_t u = nominal / samplesPerFrame;
    // Measured from the previous chunk's actual end, not its start plus a full chunk, so a
    // warm-up prefix longer than the floor cannot open a gap between the two chunks.
    const std::int64_t latest = previous + previousBody - overlapFloor;
    const std::int64_t fallbackStart =
        std::min(latest, std::max(u * samplesPerFrame, previous + samplesPerFrame));

    std::optional<std::int64_t> start;
    bool warm = false;
    if (const auto candidate = quietestBoundary(u, primarySearchRadius, previous, latest);
        candidate && isQuiet(*candidate, quietRatio)) {
      start = candidate->boundary;
      if (allowWarmupPrefix) {
        warm = speechFollows(*start);
        const std::int64_t nextLatest = *start + bodyLength(*start, true) - overlapFloor;
        if (candidate->medianEnergy > 0 && warm && *start < fallbackStart && nextLatest < total) {
          // A quiet spot just before speech is only worth its warm-up when the grid position
          // and the next chunk's seam would both land in loud audio.
          const double limit = loudRatio * candidate->medianEnergy;
          if (boundaryEnergy(fallbackStart, samplesPerFrame) > limit &&
              boundaryEnergy(nextLatest, samplesPerFrame) > limit) {
            start = fallbackStart;
            warm = false;
          }
        }
      }
    } else {
      const auto fallback = quietestBoundary(u, fallbackSearchRadius, previous, latest);
      start =
          fallback && isQuiet(*fallback, fallbackQuietRatio) ? fallback->boundary : fallbackStart;
      warm = false;
    }
    std::int64_t chosen = *start;
    if (chosen <= previous) chosen = std::min(previous + strideSamples, total);
    decisions.push_back({chosen, warm});
    previous = chosen;
    previousBody = bodyLength(chosen, warm);
  }
  return decisions;
}

std::optional<ChunkProcessor::ChunkWindow> ChunkProcessor::chunkWindow(
    std::int64_t start, int chunkIndex, bool useWarmupPrefix, const ChunkGeometry& geometry,
    std::optional<std::int64_t> speechEnd) const {
  const std::int64_t total = totalSamples_;
  const std::int64_t chunk = geometry.chunkSamples;
  std::int64_t warmupPrefix =
      chunkIndex > 0 && useWarmupPrefix ? std::min(start, geometry.warmupPrefixSamples) : 0;
  const bool trimsSpeechEnd = speechEnd.has_value();
  const std::int64_t speechStop = trimsSpeechEnd ? std::min(*speechEnd, total) : total;

  // The chunk that reaches the end reads back far enough to hold close to a full chunk of audio
  // and ends within one frame after the speech end.
  if (trimsSpeechEnd && start >= 1 &&
      start + std::max(chunk - warmupPrefix, samplesPerFrame) >= total) {
    const std::int64_t remaining = speechStop - start;
    if (remaining >= 1) {
      const std::int64_t reach = snapped(chunk - remaining);
      if (reach >= samplesPerFrame)
        warmupPrefix = std::max(warmupPrefix, std::min(reach, snapped(start)));
    }
  }

  const std::int64_t body = std::max(chunk - warmupPrefix, samplesPerFrame);
  ChunkWindow window;
  window.unclampedEnd = start + body;
  const std::int64_t end = std::min(window.unclampedEnd, total);
  window.readEnd = trimsSpeechEnd && window.unclampedEnd >= total ? std::min(speechStop, end) : end;
  if (start >= end || start >= window.readEnd) return std::nullopt;

  const std::int64_t lead = warmupPrefix > 0 ? warmupPrefix
                            : chunkIndex > 0 ? geometry.contextSamples
                                             : 0;
  window.warmupPrefix = warmupPrefix;
  window.readStart = start - lead;
  window.contextSamples = warmupPrefix == 0 ? lead : 0;
  window.globalSampleOffset = warmupPrefix > 0 ? window.readStart : start;
  if (warmupPrefix > 0) window.warmStartFrame = start / samplesPerFrame;
  // A chunk that reads through the speech end is the last one even when its nominal end falls
  // short of the recording's: nothing after it holds speech, and the decoder must flush its
  // final word there instead of waiting for a chunk that is never made.
  window.isLastChunk =
      window.unclampedEnd >= total || (trimsSpeechEnd && window.readEnd >= speechStop);
  return window;
}

}  // namespace corvane
