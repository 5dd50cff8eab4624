#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/tts/luxtts/luxtts_tokenizer.h"

// The pure functions behind continuation synthesis: how many tokens a span may hold and how a
// text is cut into balanced spans, how many pauses a span's text explains and where the raw text
// allows more, where speech and silence lie in generated audio, and how spans are fitted and
// joined. None keeps state, logs or throws.
namespace corvane::LuxTtsContinuation {

using TokenSet = std::unordered_set<LuxTtsTokenId>;

// Runs of speech as half-open ranges of analysis windows.
struct SpeechRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const SpeechRun&, const SpeechRun&) = default;
};
struct SpeechRuns {
  std::vector<SpeechRun> runs;
  std::int64_t windowSize = 1;  // samples per window
};

std::int64_t spanTokenLimit(std::int64_t promptFrames, std::int64_t promptTokenCount, double speed);
std::vector<std::vector<LuxTtsTokenId>> balancedSpans(std::span<const LuxTtsTokenId> tokens,
                                                      std::int64_t limit,
                                                      const TokenSet& breakTokens);
std::int64_t interiorPauseCount(std::span<const LuxTtsTokenId> tokens, const TokenSet& pauseTokens,
                                const TokenSet& breakTokens);
bool endsAtPause(std::span<const LuxTtsTokenId> tokens, const TokenSet& pauseTokens,
                 const TokenSet& breakTokens);
// Fractions of the text (in characters) at ellipses, double quotes and brackets.
std::vector<double> extraPausePositions(std::string_view text);
std::vector<std::int64_t> distributePauses(std::span<const std::int64_t> spanLengths,
                                           std::span<const double> positions);
SpeechRuns speechRuns(std::span<const float> samples, std::int64_t sampleRate);
std::int64_t speechPauseCount(const std::vector<SpeechRun>& runs, std::int64_t windowSize,
                              std::int64_t sampleRate);
void fitToFrames(std::vector<float>& samples, std::int64_t frameCount);
void appendCrossfaded(std::span<const float> source, std::size_t start, std::size_t end,
                      std::vector<float>& output, std::size_t crossfade);

}  // namespace corvane::LuxTtsContinuation
