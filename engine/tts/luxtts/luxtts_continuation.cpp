#include "engine/tts/luxtts/luxtts_continuation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tts/luxtts/luxtts_constants.h"
#include "platform/dsp/vector_ops.h"
#include "platform/text/characters.h"

namespace corvane::LuxTtsContinuation {

namespace {

namespace C = LuxTtsConstants;

// Half away from zero, as the span planner rounds its ideal cut.
std::int64_t roundedHalfAway(double value) { return static_cast<std::int64_t>(std::round(value)); }

}  // namespace

std::int64_t spanTokenLimit(std::int64_t promptFrames, std::int64_t promptTokenCount,
                            double speed) {
  std::int64_t limit =
      std::min<std::int64_t>(C::maxTokens - 1 - promptTokenCount, C::continuationSpanTokens);
  if (promptFrames > 0 && promptTokenCount > 0 && speed > 0) {
    const double framesPerToken =
        static_cast<double>(promptFrames) / static_cast<double>(promptTokenCount);
    const double fit = std::floor(speed * C::continuationSpanFrameBudget / framesPerToken);
    // A speed so large that the quotient leaves the integers fits every span: the limit
    // stays as the token slots leave it.
    if (fit < static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
      limit = std::min(limit, static_cast<std::int64_t>(fit));
    }
  }
  return limit >= 2 ? limit : 1;
}

std::vector<std::vector<LuxTtsTokenId>> balancedSpans(std::span<const LuxTtsTokenId> tokens,
                                                      std::int64_t limit,
                                                      const TokenSet& breakTokens) {
  const auto count = static_cast<std::int64_t>(tokens.size());
  const auto slice = [&tokens](std::int64_t from, std::int64_t to) {
    return std::vector<LuxTtsTokenId>(tokens.begin() + from, tokens.begin() + to);
  };
  if (limit >= count) {
    if (count == 0) return {};
    return {slice(0, count)};
  }
  const std::int64_t spans = (count + limit - 1) / limit;
  const std::int64_t halfWidth = std::max<std::int64_t>(limit, 4) / 4;
  std::vector<std::vector<LuxTtsTokenId>> result;
  std::int64_t start = 0;
  for (std::int64_t index = 0; index + 1 < spans; ++index) {
    const std::int64_t left = spans - index;
    const std::int64_t after = left - 1;
    const std::int64_t ideal =
        start + roundedHalfAway(static_cast<double>(count - start) / static_cast<double>(left));
    const std::int64_t low = std::max(start + 1, count - after * limit);
    const std::int64_t high = std::min(start + limit, count - after);
    std::int64_t cut = std::min(high, std::max(ideal, low));
    std::int64_t best = -1;
    for (std::int64_t j = std::max(ideal - halfWidth, low); j <= std::min(ideal + halfWidth, high);
         ++j) {
      if (!breakTokens.contains(tokens[static_cast<std::size_t>(j - 1)])) continue;
      if (best < 0 || std::abs(j - ideal) < std::abs(best - ideal)) best = j;
    }
    if (best >= 0) cut = best;
    result.push_back(slice(start, cut));
    start = cut;
  }
  result.push_back(slice(start, count));
  return result;
}

std::int64_t interiorPauseCount(std::span<const LuxTtsTokenId> tokens, const TokenSet& pauseTokens,
                                const TokenSet& breakTokens) {
  std::size_t end = tokens.size();
  while (end > 0 && breakTokens.contains(tokens[end - 1])) --end;
  return std::count_if(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(end),
                       [&pauseTokens](LuxTtsTokenId id) { return pauseTokens.contains(id); });
}

bool endsAtPause(std::span<const LuxTtsTokenId> tokens, const TokenSet& pauseTokens,
                 const TokenSet& breakTokens) {
  for (std::size_t index = tokens.size(); index-- > 0;) {
    const LuxTtsTokenId id = tokens[index];
    const bool isSpace = breakTokens.contains(id) && !pauseTokens.contains(id);
    if (!isSpace) return pauseTokens.contains(id);
  }
  return false;
}

std::vector<double> extraPausePositions(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  const std::size_t count = characters.size();
  std::vector<double> positions;
  for (std::size_t index = 0; index < count;) {
    const std::string_view character = characters[index];
    const double position = static_cast<double>(index) / static_cast<double>(count);
    if (character == "." && index + 2 < count && characters[index + 1] == "." &&
        characters[index + 2] == ".") {
      positions.push_back(position);
      index += 3;
      continue;
    }
    if (character == "…" || character == "\"" || character == "(" || character == ")" ||
        character == "[" || character == "]" || character == "«" || character == "»") {
      positions.push_back(position);
    }
    ++index;
  }
  return positions;
}

std::vector<std::int64_t> distributePauses(std::span<const std::int64_t> spanLengths,
                                           std::span<const double> positions) {
  std::vector<std::int64_t> allowances(spanLengths.size(), 0);
  if (spanLengths.empty()) return allowances;
  std::int64_t total = 0;
  for (const std::int64_t length : spanLengths) total += length;
  if (total <= 0) return allowances;
  for (const double position : positions) {
    const double target = std::trunc(position * static_cast<double>(total));
    std::size_t chosen = spanLengths.size() - 1;
    std::int64_t running = 0;
    for (std::size_t span = 0; span < spanLengths.size(); ++span) {
      running += spanLengths[span];
      if (static_cast<double>(running) > target) {
        chosen = span;
        break;
      }
    }
    ++allowances[chosen];
  }
  return allowances;
}

SpeechRuns speechRuns(std::span<const float> samples, std::int64_t sampleRate) {
  if (sampleRate <= 0 || samples.empty()) return {{}, 1};
  const std::int64_t window = sampleRate >= 100 ? sampleRate / 100 : 1;
  const auto windows = static_cast<std::int64_t>(samples.size()) / window;
  if (windows == 0) return {{}, window};
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
  if (!(peak > 0)) return {{}, window};
  const float threshold = peak * peak * 3.1622778e-5F;
  const auto minimumRun = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(
             std::ceil(static_cast<double>(sampleRate) * 0.05 / static_cast<double>(window))));
  SpeechRuns result{{}, window};
  std::int64_t open = -1;
  for (std::int64_t index = 0; index <= windows; ++index) {
    bool speech = false;
    if (index < windows) {
      const std::span<const float> frame = samples.subspan(static_cast<std::size_t>(index * window),
                                                           static_cast<std::size_t>(window));
      speech = platform::dsp::meanSquare(frame) > threshold;
    }
    if (speech) {
      if (open < 0) open = index;
    } else if (open >= 0) {
      if (index - open >= minimumRun) result.runs.push_back({open, index});
      open = -1;
    }
  }
  return result;
}

std::int64_t speechPauseCount(const std::vector<SpeechRun>& runs, std::int64_t windowSize,
                              std::int64_t sampleRate) {
  if (runs.size() < 2) return 0;
  const auto gap = std::max<std::int64_t>(
      1,
      static_cast<std::int64_t>(std::ceil(static_cast<double>(sampleRate) * C::pauseMinimumSeconds /
                                          static_cast<double>(windowSize))));
  std::int64_t pauses = 0;
  for (std::size_t index = 1; index < runs.size(); ++index) {
    if (runs[index].start - runs[index - 1].end >= gap) ++pauses;
  }
  return pauses;
}

void fitToFrames(std::vector<float>& samples, std::int64_t frameCount) {
  samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0) * C::hopLength),
                 0.0F);
}

void appendCrossfaded(std::span<const float> source, std::size_t start, std::size_t end,
                      std::vector<float>& output, std::size_t crossfade) {
  if (output.empty()) {
    output.assign(source.begin() + static_cast<std::ptrdiff_t>(start),
                  source.begin() + static_cast<std::ptrdiff_t>(end));
    return;
  }
  if (start == end) return;
  const std::size_t blend = std::min({output.size(), crossfade, end - start});
  const std::size_t offset = output.size() - blend;
  if (blend == 1) {
    output[offset] = (output[offset] + source[start]) * 0.5F;
  } else {
    for (std::size_t index = 0; index < blend; ++index) {
      const float t = static_cast<float>(index) / static_cast<float>(blend - 1);
      output[offset + index] = t * source[start + index] + (1 - t) * output[offset + index];
    }
  }
  output.insert(output.end(), source.begin() + static_cast<std::ptrdiff_t>(start + blend),
                source.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace corvane::LuxTtsContinuation
