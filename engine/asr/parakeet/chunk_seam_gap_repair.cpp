// Re-decodes long pauses between merged tokens that hold speech, where a seam lost words.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/asr/parakeet/chunk_frames.h"
#include "engine/asr/parakeet/chunk_pieces.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

constexpr float defaultThreshold = 0.008f;
constexpr float minimumThreshold = 0.0005f;
constexpr float thresholdScale = 0.3f;
constexpr std::int64_t minimumGapFrames = 2;
// 0.5 s of speech in a gap, in milliseconds against whole 80 ms frames.
constexpr std::int64_t minimumSpeechMilliseconds = 500;
constexpr std::int64_t millisecondsPerFrame = 80;
constexpr int maximumRepairs = 32;
constexpr int maximumPasses = 3;
constexpr std::int64_t anchorReachFrames = 6;

float frameRms(const std::vector<float>& samples) {
  float sum = 0;
  for (const float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

struct Anchor {
  int token = 0;
  int timestamp = 0;
};

std::string formatSeconds(std::int64_t frames) {
  return platform::text::fixedPointText(static_cast<double>(frames) * 0.08, 2) + "s";
}

}  // namespace

float ChunkProcessor::estimateSpeechThreshold() const {
  std::vector<float> levels;
  for (std::int64_t start = 0; start + samplesPerFrame <= totalSamples_; start += samplesPerFrame) {
    const std::vector<float> samples = readSamples(start, samplesPerFrame);
    float sum = 0;
    for (const float sample : samples) sum += sample * sample;
    if (sum > 0) levels.push_back(std::sqrt(sum / static_cast<float>(samplesPerFrame)));
  }
  if (levels.empty()) return defaultThreshold;
  const std::size_t position = std::min(levels.size() - 1, levels.size() * 3 / 4);
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(position),
                   levels.end());
  return std::clamp(levels[position] * thresholdScale, minimumThreshold, defaultThreshold);
}

std::int64_t ChunkProcessor::speechFrames(std::int64_t start, std::int64_t end,
                                          float threshold) const {
  std::int64_t count = 0;
  for (std::int64_t position = start; position + samplesPerFrame <= end;
       position += samplesPerFrame) {
    if (frameRms(readSamples(position, samplesPerFrame)) > threshold) ++count;
  }
  return count;
}

double ChunkProcessor::speechSeconds(std::int64_t start, std::int64_t end, float threshold) const {
  return static_cast<double>(speechFrames(start, end, threshold)) * ChunkToken::secondsPerFrame;
}

std::vector<ChunkToken> ChunkProcessor::repairSeamGaps(
    std::vector<ChunkToken> tokens, const SeamWindowDecoder& decodeWindow,
    std::int64_t maxChunkSamples, const std::optional<WordBoundarySet>& wordBoundaries,
    const Vocabulary& vocabulary, double minGapSeconds, float threshold) const {
  const std::int64_t minGap = std::max(minimumGapFrames, chunk_frames::wholeFrames(minGapSeconds));
  const std::int64_t windowLength = std::max(
      ((maxChunkSamples - samplesPerMelHop) / samplesPerFrame) * samplesPerFrame, samplesPerFrame);

  const auto pieceOf = [&](int id) -> const std::string* {
    const auto entry = vocabulary.find(id);
    return entry == vocabulary.end() ? nullptr : &entry->second;
  };
  const auto isPurePunctuation = [&](int id) {
    const std::string* piece = pieceOf(id);
    return piece != nullptr && chunk_pieces::isPurePunctuation(*piece);
  };
  const auto repeats = [&](const ChunkToken& candidate, const Anchor& anchor) {
    bool sameWord = candidate.token == anchor.token;
    if (!sameWord) {
      const std::string* piece = pieceOf(candidate.token);
      const std::string* anchorPiece = pieceOf(anchor.token);
      sameWord = piece != nullptr && anchorPiece != nullptr &&
                 platform::text::lowercased(*piece) == platform::text::lowercased(*anchorPiece);
    }
    return sameWord && std::llabs(static_cast<std::int64_t>(candidate.timestamp) -
                                  anchor.timestamp) <= anchorReachFrames;
  };

  // The tokens a window decode finds strictly inside the gap (s, e − 1), trimmed to whole words
  // that do not repeat the words on either side.
  const auto decodeGap = [&](const std::vector<ChunkToken>& current, std::size_t i,
                             std::int64_t windowStart, std::int64_t gapStart, std::int64_t gapEnd) {
    const std::int64_t windowEnd = std::min(totalSamples_, windowStart + windowLength);
    SeamWindow window;
    const std::int64_t count = windowEnd - windowStart;
    window.samples = readSamples(windowStart, count);
    if (count < maxChunkSamples) window.samples.resize(static_cast<std::size_t>(maxChunkSamples));
    window.validSampleCount = static_cast<int>(count);
    window.frames = static_cast<int>((count + samplesPerFrame - 1) / samplesPerFrame);
    window.isLastChunk = windowStart + windowLength >= totalSamples_;
    window.globalFrameOffset = static_cast<int>(windowStart / samplesPerFrame);
    const std::vector<ChunkToken> decoded =
        zipTokens(decodeWindow(window)).value_or(std::vector<ChunkToken>{});

    std::size_t leftPosition = i;
    while (leftPosition > 0 && isPurePunctuation(current[leftPosition].token)) --leftPosition;
    std::size_t rightPosition = i + 1;
    while (rightPosition < current.size() - 1 && isPurePunctuation(current[rightPosition].token)) {
      ++rightPosition;
    }
    const Anchor leftAnchor{current[leftPosition].token, current[leftPosition].timestamp};
    const Anchor rightAnchor{current[rightPosition].token, current[rightPosition].timestamp};

    std::vector<ChunkToken> found;
    for (const ChunkToken& token : decoded) {
      if (token.timestamp > gapStart && token.timestamp < gapEnd - 1) found.push_back(token);
    }
    auto first = found.begin();
    auto last = found.end();
    if (wordBoundaries) {
      while (first != last && !wordBoundaries->contains(first->token)) ++first;
    }
    while (first != last && repeats(*first, leftAnchor)) ++first;
    while (first != last && repeats(*(last - 1), rightAnchor)) --last;
    if (wordBoundaries) {
      while (first != last &&
             (!wordBoundaries->contains(first->token) || isPurePunctuation(first->token))) {
        ++first;
      }
    }
    return std::vector<ChunkToken>(first, last);
  };

  std::set<std::int64_t> triedGapStarts;
  int repairs = 0;
  for (int pass = 0; pass < maximumPasses; ++pass) {
    std::vector<ChunkToken> recovered;
    for (std::size_t i = 0; i + 1 < tokens.size() && repairs < maximumRepairs; ++i) {
      const std::int64_t gapStart =
          static_cast<std::int64_t>(tokens[i].timestamp) + std::max(1, tokens[i].duration);
      const std::int64_t gapEnd = tokens[i + 1].timestamp;
      if (gapEnd - gapStart < minGap || triedGapStarts.contains(gapStart)) continue;
      const std::int64_t startSample = gapStart * samplesPerFrame;
      const std::int64_t endSample = std::min(totalSamples_, gapEnd * samplesPerFrame);
      if (startSample >= endSample ||
          speechFrames(startSample, endSample, threshold) * millisecondsPerFrame <
              minimumSpeechMilliseconds) {
        continue;
      }
      triedGapStarts.insert(gapStart);
      ++repairs;
      // First a window starting at the gap, then one centred on it.
      const std::array<std::int64_t, 2> candidates{
          startSample, (startSample + endSample) / 2 - windowLength / 2};
      for (const std::int64_t candidate : candidates) {
        const std::int64_t windowStart =
            (std::max<std::int64_t>(0, std::min(totalSamples_ - windowLength, candidate)) /
             samplesPerFrame) *
            samplesPerFrame;
        if (windowStart >= std::min(totalSamples_, windowStart + windowLength)) continue;
        std::vector<ChunkToken> found = decodeGap(tokens, i, windowStart, gapStart, gapEnd);
        if (found.empty()) continue;
        logger_.info("Seam-gap repair: recovered " + std::to_string(found.size()) + " tokens in " +
                     formatSeconds(gapStart) + "\u2013" + formatSeconds(gapEnd) + " gap");
        recovered.insert(recovered.end(), found.begin(), found.end());
        break;
      }
    }
    if (recovered.empty()) return tokens;
    tokens.insert(tokens.end(), recovered.begin(), recovered.end());
    std::stable_sort(tokens.begin(), tokens.end(), [](const ChunkToken& a, const ChunkToken& b) {
      return a.timestamp < b.timestamp;
    });
  }
  return tokens;
}

}  // namespace corvane
