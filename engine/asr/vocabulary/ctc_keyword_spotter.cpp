#include "engine/asr/vocabulary/ctc_keyword_spotter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/asr/vocabulary/ctc_dp_algorithm.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::text::fixedPointText;
using platform::text::integerText;

CtcKeywordSpotter::CtcKeywordSpotter(CtcModels models, int blankId)
    : models_(std::move(models)), blankId_(blankId) {}

void CtcKeywordSpotter::debugLine(const std::string& line) const {
  if (debugMode_) logger_.debug(line);
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsWithLogProbs(
    std::span<const float> samples, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore) const {
  if (samples.empty()) return {};
  const CtcLogProbResult result = samples.size() > static_cast<std::size_t>(maxModelSamples)
                                      ? computeLogProbsChunked(samples)
                                      : computeLogProbs(samples);
  if (result.logProbs.empty()) return {};
  return {detectTerms(result.logProbs, customVocabulary, minScore, result.frameDuration,
                      result.totalFrames),
          result.logProbs, result.frameDuration, result.totalFrames};
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsInLogProbs(
    const LogProbRows& logProbs, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore, double frameDuration) const {
  if (logProbs.empty()) return {};
  const int frames = static_cast<int>(logProbs.size());
  return {detectTerms(logProbs, customVocabulary, minScore, frameDuration, frames), logProbs,
          frameDuration, frames};
}

std::vector<CtcKeywordSpotter::KeywordDetection> CtcKeywordSpotter::detectTerms(
    const LogProbRows& logProbs, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore, double frameDuration, int frameCount) const {
  std::vector<KeywordDetection> detections;
  for (const CustomVocabularyTerm& term : customVocabulary.terms) {
    const std::size_t characters = platform::text::characterCount(term.text());
    if (static_cast<int>(characters) < customVocabulary.minTermLength) {
      debugLine("  Skipping '" + term.text() + "': too short (" + integerText(characters) + " < " +
                integerText(customVocabulary.minTermLength) + " chars)");
      continue;
    }
    const std::optional<std::vector<int>>& ids =
        term.ctcTokenIds() ? term.ctcTokenIds() : term.tokenIds();
    if (!ids || ids->empty()) continue;
    // Every id past the third lowers the bar by one.
    const std::size_t extraIds = ids->size() > 3 ? ids->size() - 3 : 0;
    const float threshold = minScore ? *minScore - static_cast<float>(extraIds)
                                     : ContextBiasingConstants::defaultSpotterMinScore;
    for (const auto& hit :
         CtcDPAlgorithm::findKeywordOccurrences(logProbs, *ids, true, blankId_, threshold)) {
      detections.push_back({term, hit.score, frameCount, hit.startFrame, hit.endFrame,
                            hit.startFrame * frameDuration, hit.endFrame * frameDuration});
    }
  }
  return detections;
}

CtcKeywordSpotter::WindowScore CtcKeywordSpotter::scoreTermInWindow(const LogProbRows& logProbs,
                                                                    std::span<const int> tokenIds,
                                                                    int startFrame,
                                                                    int endFrame) const {
  constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
  const int s = std::max(0, startFrame);
  const int e = std::min(endFrame, static_cast<int>(logProbs.size()));
  if (s >= e || tokenIds.empty()) return {s, s, minusInfinity};
  if (static_cast<std::size_t>(e - s) < tokenIds.size()) return {s, s, minusInfinity};
  const LogProbRows window(logProbs.begin() + s, logProbs.begin() + e);
  const CtcDPAlgorithm::AlignmentTables tables =
      CtcDPAlgorithm::alignmentTables(window, tokenIds, blankId_);
  const std::size_t n = tokenIds.size();
  std::size_t bestRow = 0;
  float best = CtcDPAlgorithm::impossible;
  for (std::size_t t = n; t < tables.rows; ++t) {
    if (tables.score(t, n) > best) {
      best = tables.score(t, n);
      bestRow = t;
    }
  }
  // No alignment fits the window: a finite stand-in for impossible could win a comparison.
  if (best <= CtcDPAlgorithm::impossible / 2) return {s, s, minusInfinity};
  const int count = CtcDPAlgorithm::nonWildcardCount(tokenIds);
  return {tables.startFrame(bestRow, n) + s, tables.endFrame(bestRow, n) + s,
          count > 0 ? best / static_cast<float>(count) : best};
}

std::vector<float> CtcKeywordSpotter::logSoftmax(std::span<const float> row, float temperature) {
  std::vector<float> values(row.begin(), row.end());
  if (values.empty()) return values;
  if (temperature != 1.0f) {
    for (float& x : values) x /= temperature;
  }
  const float m = *std::max_element(values.begin(), values.end());
  float sum = 0;
  for (float x : values) sum += std::exp(x - m);
  const float logSum = std::log(sum);
  for (float& x : values) x = x - m - logSum;
  return values;
}

CtcKeywordSpotter::LogProbRows CtcKeywordSpotter::applyLogSoftmax(LogProbRows rows, int blankIndex,
                                                                  float temperature,
                                                                  float blankBias) {
  for (std::vector<float>& row : rows) {
    if (row.empty()) continue;
    row = logSoftmax(row, temperature);
    if (blankBias != 0 && blankIndex >= 0 && static_cast<std::size_t>(blankIndex) < row.size()) {
      row[static_cast<std::size_t>(blankIndex)] -= blankBias;
    }
  }
  return rows;
}

CtcKeywordSpotter::LogProbRows CtcKeywordSpotter::trimToValidFrames(LogProbRows rows,
                                                                    int validSamples) const {
  const std::size_t frames = rows.size();
  if (frames == 0 || validSamples >= maxModelSamples) return rows;
  const double samplesPerFrame = static_cast<double>(maxModelSamples) / static_cast<double>(frames);
  const double validFrames = std::ceil(validSamples / samplesPerFrame);
  const std::size_t kept =
      validFrames <= 0 ? 1 : std::min(frames, static_cast<std::size_t>(validFrames));
  debugLine("[DEBUG] Trimming CTC frames:");
  debugLine("[DEBUG]   totalFrames=" + integerText(frames) + ", sampleCount=" +
            integerText(validSamples) + ", maxModelSamples=" + integerText(maxModelSamples));
  debugLine("[DEBUG]   samplesPerFrame=" + fixedPointText(samplesPerFrame, 2) +
            ", validFrames=" + integerText(static_cast<std::int64_t>(validFrames)) +
            ", clampedFrames=" + integerText(kept));
  rows.resize(kept);
  return rows;
}

std::vector<float> CtcKeywordSpotter::averageInProbabilityDomain(std::span<const float> a,
                                                                 std::span<const float> b) {
  constexpr float ln2 = 0.6931472f;
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<float> result(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float m = std::max(a[i], b[i]);
    result[i] =
        std::isinf(m) && m < 0 ? m : std::log(std::exp(a[i] - m) + std::exp(b[i] - m)) + m - ln2;
  }
  return result;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbsChunked(
    std::span<const float> samples) const {
  const std::size_t total = samples.size();
  const std::size_t stride = maxModelSamples - chunkOverlapSamples;
  std::vector<std::pair<std::size_t, std::size_t>> bounds;
  for (std::size_t start = 0; start < total; start += stride) {
    bounds.emplace_back(start, std::min(start + maxModelSamples, total));
    if (start + maxModelSamples >= total) break;
  }
  const auto seconds = [](std::size_t sampleCount) {
    return fixedPointText(static_cast<double>(sampleCount) / sampleRate, 2);
  };
  debugLine("=== Chunked CTC Processing ===");
  debugLine("Total samples: " + integerText(total) + " (" + seconds(total) + "s)");
  debugLine("Chunk size: " + integerText(maxModelSamples) +
            ", overlap: " + integerText(chunkOverlapSamples) + ", stride: " + integerText(stride));
  debugLine("Number of chunks: " + integerText(bounds.size()));
  std::vector<CtcLogProbResult> windows;
  for (std::size_t index = 0; index < bounds.size(); ++index) {
    const auto [start, end] = bounds[index];
    debugLine("  Chunk " + integerText(index + 1) + "/" + integerText(bounds.size()) +
              ": samples [" + integerText(start) + "-" + integerText(end) + "] = [" +
              seconds(start) + "-" + seconds(end) + "s]");
    windows.push_back(computeLogProbs(samples.subspan(start, end - start)));
    debugLine("    -> " + integerText(windows.back().totalFrames) +
              " frames, frameDuration=" + fixedPointText(windows.back().frameDuration, 4) + "s");
  }
  if (windows.empty() || !(windows.front().frameDuration > 0)) return {};

  const double firstDuration = windows.front().frameDuration;
  const auto overlapFrames = static_cast<std::size_t>(
      (static_cast<double>(chunkOverlapSamples) / sampleRate) / firstDuration);
  LogProbRows output = std::move(windows.front().logProbs);
  for (std::size_t w = 1; w < windows.size(); ++w) {
    const LogProbRows& rows = windows[w].logProbs;
    if (rows.empty()) continue;
    const std::size_t k = std::min(output.size(), overlapFrames);
    const std::size_t n = std::min(rows.size(), k);
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<float>& target = output[output.size() - n + i];
      if (std::min(target.size(), rows[i].size()) == 0) continue;
      target = averageInProbabilityDomain(target, rows[i]);
    }
    if (k < rows.size())
      output.insert(output.end(), rows.begin() + static_cast<long>(k), rows.end());
  }
  debugLine("Concatenated: " + integerText(output.size()) + " total frames");
  debugLine("Overlap frames averaged: " + integerText(overlapFrames) + " per boundary");
  debugLine("==============================");
  const int frames = static_cast<int>(output.size());
  return {std::move(output), firstDuration, frames, static_cast<int>(total)};
}

}  // namespace corvane
