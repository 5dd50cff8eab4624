#include "whisper/decoding/word_timestamps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"
#include "whisper/core/device_information.h"
#include "whisper/core/logging.h"
#include "whisper/core/ml_multi_array_helpers.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

constexpr float kSecondsPerFrame = 0.02f;
constexpr std::array<std::string_view, 6> kSentenceMarks = {".", "。", "!", "！", "?", "？"};

bool isSentenceMark(std::string_view text) {
  return std::find(kSentenceMarks.begin(), kSentenceMarks.end(), text) != kSentenceMarks.end();
}

std::string_view trimmedHorizontally(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool occursIn(std::string_view text, std::string_view in) {
  return !text.empty() && in.find(text) != std::string_view::npos;
}

float roundedToHundredths(float value) { return ferrowind::roundedToDecimalPlaces(value, 2); }

// Follows the trace from the last cell back to the first.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> traceBackPath(
    const std::vector<std::int8_t>& trace, std::int64_t rows, std::int64_t columns) {
  std::vector<std::int64_t> textIndices, timeIndices;
  std::int64_t i = rows;
  std::int64_t j = columns;
  while (i > 0 || j > 0) {
    textIndices.push_back(i - 1);
    timeIndices.push_back(j - 1);
    switch (trace[static_cast<std::size_t>(i * (columns + 1) + j)]) {
      case 0:
        --i;
        --j;
        break;
      case 1:
        --i;
        break;
      default:
        --j;
        break;
    }
  }
  std::reverse(textIndices.begin(), textIndices.end());
  std::reverse(timeIndices.begin(), timeIndices.end());
  return {std::move(textIndices), std::move(timeIndices)};
}

}  // namespace

std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> alignTokensToFrames(
    const platform::ml::MLMultiArray& matrix) {
  if (matrix.shape().size() != 2) {
    throw WhisperError(WhisperErrorKind::segmentingFailed, "Invalid alignment matrix shape");
  }
  const std::int64_t rows = matrix.shape()[0];
  const std::int64_t columns = matrix.shape()[1];
  if (rows == 0 || columns == 0) return {};
  const auto width = static_cast<std::size_t>(columns + 1);
  std::vector<double> cost(static_cast<std::size_t>(rows + 1) * width,
                           std::numeric_limits<double>::infinity());
  std::vector<std::int8_t> trace(cost.size(), -1);
  cost[0] = 0;
  for (std::size_t j = 1; j < width; ++j) trace[j] = 2;
  for (std::int64_t i = 1; i <= rows; ++i) trace[static_cast<std::size_t>(i) * width] = 1;
  const std::int64_t rowStride = matrix.strides()[0];
  const std::int64_t columnStride = matrix.strides()[1];
  for (std::int64_t i = 1; i <= rows; ++i) {
    const std::size_t row = static_cast<std::size_t>(i) * width;
    const std::size_t above = row - width;
    for (std::size_t j = 1; j < width; ++j) {
      const double x = matrix.valueAtOffset((i - 1) * rowStride +
                                            static_cast<std::int64_t>(j - 1) * columnStride);
      const double c0 = cost[above + j - 1] - x;
      const double c1 = cost[above + j] - x;
      const double c2 = cost[row + j - 1] - x;
      if (c0 < c1 && c0 < c2) {
        cost[row + j] = c0;
        trace[row + j] = 0;
      } else if (c1 < c0 && c1 < c2) {
        cost[row + j] = c1;
        trace[row + j] = 1;
      } else {
        cost[row + j] = c2;
        trace[row + j] = 2;
      }
    }
  }
  return traceBackPath(trace, rows, columns);
}

std::vector<WordTiming> timeWordsFromPath(std::span<const std::int64_t> tokens,
                                          const platform::ml::MLMultiArray& matrix,
                                          std::span<const float> logProbs,
                                          const WhisperTokenizer& tokenizer) {
  const auto [textIndices, timeIndices] = alignTokensToFrames(matrix);
  const WordTokens split = tokenizer.splitToWordTokens(tokens);
  if (split.words.size() < 2) return {};
  std::vector<float> startTimes{0.0f};
  std::vector<float> endTimes;
  if (!textIndices.empty()) {
    std::int64_t remembered = textIndices.front();
    for (std::size_t k = 0; k < textIndices.size(); ++k) {
      if (textIndices[k] == remembered) continue;
      const float time = static_cast<float>(timeIndices[k]) * kSecondsPerFrame;
      startTimes.push_back(time);
      endTimes.push_back(time);
      remembered = textIndices[k];
    }
  }
  endTimes.push_back(static_cast<float>(timeIndices.empty() ? 1500 : timeIndices.back()) *
                     kSecondsPerFrame);

  std::vector<WordTiming> words;
  std::size_t s = 0;
  const auto timeAt = [](const std::vector<float>& times, std::size_t k) {
    return times.empty() ? 0.0f : times[std::min(k, times.size() - 1)];
  };
  for (std::size_t w = 0; w < split.words.size(); ++w) {
    const auto& ids = split.wordTokens[w];
    const std::size_t m = ids.size();
    WordTiming word;
    word.word = split.words[w];
    word.tokens = ids;
    word.start = timeAt(startTimes, s);
    word.end = timeAt(endTimes, s + (m > 0 ? m - 1 : 0));
    float sum = 0;
    for (std::size_t k = s; k < s + m && k < logProbs.size(); ++k) sum += logProbs[k];
    word.probability = m > 0 ? std::exp(sum / static_cast<float>(m)) : 0.0f;
    words.push_back(std::move(word));
    s += m;
  }
  return words;
}

std::vector<WordTiming> attachPunctuationToWords(const std::vector<WordTiming>& words,
                                                 std::string_view prepend,
                                                 std::string_view append) {
  if (words.empty()) return {};
  std::vector<WordTiming> prepended;
  if (!occursIn(trimmedHorizontally(words[0].word), prepend)) prepended.push_back(words[0]);
  for (std::size_t k = 1; k < words.size(); ++k) {
    const WordTiming& previous = words[k - 1];
    const bool previousSpaced =
        !previous.word.empty() && (previous.word[0] == ' ' || previous.word[0] == '\t');
    if (previousSpaced && occursIn(trimmedHorizontally(previous.word), prepend)) {
      const WordTiming& absorbed = prepended.empty() ? previous : prepended.back();
      WordTiming joined = words[k];
      joined.word = absorbed.word + words[k].word;
      joined.tokens = absorbed.tokens;
      joined.tokens.insert(joined.tokens.end(), words[k].tokens.begin(), words[k].tokens.end());
      if (prepended.empty()) {
        prepended.push_back(std::move(joined));
      } else {
        prepended.back() = std::move(joined);
      }
    } else {
      prepended.push_back(words[k]);
    }
  }

  std::vector<WordTiming> appended;
  for (std::size_t k = 0; k < prepended.size(); ++k) {
    if (k > 0 && !prepended[k - 1].word.ends_with(' ') &&
        occursIn(trimmedHorizontally(prepended[k].word), append)) {
      WordTiming& last = appended.back();
      last.word += prepended[k].word;
      last.tokens.insert(last.tokens.end(), prepended[k].tokens.begin(), prepended[k].tokens.end());
    } else {
      appended.push_back(prepended[k]);
    }
  }

  std::vector<WordTiming> kept;
  for (WordTiming& word : appended) {
    if (!word.word.empty() && !occursIn(word.word, append) && !occursIn(word.word, prepend)) {
      kept.push_back(std::move(word));
    }
  }
  return kept;
}

std::pair<float, float> SegmentSeeker::calculateWordDurationConstraints(
    const std::vector<WordTiming>& alignment) {
  std::vector<float> durations;
  for (const WordTiming& word : alignment) {
    const float duration = word.end - word.start;
    if (duration > 0) durations.push_back(duration);
  }
  std::sort(durations.begin(), durations.end());
  float median = durations.empty() ? 0.0f : durations[durations.size() / 2];
  median = std::min(median, 0.7f);
  return {median, 2 * median};
}

std::vector<WordTiming> SegmentSeeker::truncateLongWordsAtSentenceBoundaries(
    std::vector<WordTiming> words, float maxDuration) {
  for (std::size_t k = 1; k < words.size(); ++k) {
    WordTiming& word = words[k];
    if (word.end - word.start <= maxDuration) continue;
    if (isSentenceMark(word.word)) {
      word.end = word.start + maxDuration;
    } else if (isSentenceMark(words[k - 1].word)) {
      word.start = word.end - maxDuration;
    }
  }
  return words;
}

std::vector<TranscriptionSegment> SegmentSeeker::updateSegmentsWithWordTimings(
    std::vector<TranscriptionSegment> segments, const std::vector<WordTiming>& mergedAlignment,
    std::int64_t seek, float lastSpeechTimestamp, float constrainedMedianDuration,
    float maxDuration, const WhisperTokenizer& tokenizer) {
  const float median = constrainedMedianDuration;
  const float offset = static_cast<float>(seek) / 16000.0f;
  const std::int64_t specialTokenBegin = tokenizer.specialTokens().specialTokenBegin;
  std::size_t wordIndex = 0;
  float lastSpeech = lastSpeechTimestamp;
  for (std::size_t j = 0; j < segments.size(); ++j) {
    TranscriptionSegment& segment = segments[j];
    std::size_t textTokenCount = 0;
    for (const std::int64_t token : segment.tokens) textTokenCount += token < specialTokenBegin;
    std::size_t saved = 0;
    std::vector<WordTiming> words;
    while (wordIndex < mergedAlignment.size() && saved < textTokenCount) {
      const WordTiming& timing = mergedAlignment[wordIndex++];
      std::vector<std::int64_t> ids;
      for (const std::int64_t token : timing.tokens) {
        if (token < specialTokenBegin) ids.push_back(token);
      }
      if (ids.empty()) continue;
      const std::string text =
          ids.size() < timing.tokens.size() ? tokenizer.decode(ids) : timing.word;
      float start = roundedToHundredths(timing.start + offset);
      const float end = roundedToHundredths(timing.end + offset);
      if (0.25f * median > end - start) {
        std::optional<float> previousEnd;
        if (!words.empty()) {
          previousEnd = words.back().end;
        } else if (j > 0) {
          previousEnd = segments[j - 1].end;
        }
        if (previousEnd && start > *previousEnd) {
          start = roundedToHundredths(start - std::min(0.5f * median, start - *previousEnd));
        }
      }
      saved += ids.size();
      words.push_back(
          WordTiming{text, std::move(ids), start, end, roundedToHundredths(timing.probability)});
    }
    if (!words.empty()) {
      WordTiming& first = words.front();
      if (first.end - lastSpeech > 4 * median &&
          (first.end - first.start > maxDuration ||
           (words.size() >= 2 && words[1].end - first.start > 2 * maxDuration))) {
        if (words.size() >= 2 && words[1].end - words[1].start > maxDuration) {
          const float boundary = std::max(words[1].end * 0.5f, words[1].end - maxDuration);
          first.end = boundary;
          words[1].start = boundary;
        }
        first.start = std::max(lastSpeech, first.end - maxDuration);
      }
      if (segment.start < first.end && segment.start - 0.5f > first.start) {
        first.start = std::max(0.0f, std::min(segment.start, first.end - median));
      } else {
        segment.start = first.start;
      }
      WordTiming& last = words.back();
      if (segment.end > last.start && segment.end + 0.5f < last.end) {
        last.end = std::max(last.start + median, segment.end);
      } else {
        segment.end = last.end;
      }
      lastSpeech = segment.end;
    }
    segment.words = std::move(words);
  }
  return segments;
}

std::vector<TranscriptionSegment> SegmentSeeker::addWordTimestamps(
    const std::vector<TranscriptionSegment>& segments,
    const platform::ml::MLMultiArray& alignmentWeights, const WhisperTokenizer& tokenizer,
    std::int64_t seek, std::int64_t, std::string_view prependPunctuations,
    std::string_view appendPunctuations, float lastSpeechTimestamp, const DecodingOptions&,
    TranscriptionTimings&) const {
  std::vector<std::int64_t> tokens;
  std::vector<float> logProbs;
  for (const TranscriptionSegment& segment : segments) {
    for (std::size_t k = 0; k < segment.tokens.size(); ++k) {
      tokens.push_back(segment.tokens[k]);
      if (k < segment.tokenLogProbs.size()) {
        const auto found = segment.tokenLogProbs[k].find(segment.tokens[k]);
        if (found != segment.tokenLogProbs[k].end()) logProbs.push_back(found->second);
      }
    }
  }
  const auto& shape = alignmentWeights.shape();
  if (shape.empty()) {
    throw WhisperError(WhisperErrorKind::segmentingFailed, "Invalid shape in alignmentWeights");
  }
  const std::int64_t columns = shape.back();
  // Rows beyond the weights' own would be made up: the decoder wrote one row per position.
  const auto rows = std::min<std::int64_t>(static_cast<std::int64_t>(tokens.size()),
                                           shape.size() == 2 ? shape[0] : 0);
  auto matrix = ferrowind::initFilled({rows, columns}, alignmentWeights.dataType(), 0.0f);
  if (shape.size() == 2) {
    for (std::int64_t i = 0; i < rows; ++i) {
      for (std::int64_t c = 0; c < columns; ++c) {
        const std::int64_t from[] = {i, c};
        matrix->setValue(from, alignmentWeights.value(from));
      }
    }
  }
  if (ferrowind::Logging::isEnabled(ferrowind::Logging::LogLevel::debug)) {
    ferrowind::Logging::debug("Alignment weights shape:",
                              "[" + platform::text::integerText(rows) + ", " +
                                  platform::text::integerText(columns) + "]");
  }
  tokens.resize(static_cast<std::size_t>(rows));
  const std::vector<WordTiming> alignment = timeWordsFromPath(tokens, *matrix, logProbs, tokenizer);
  const auto [median, maxDuration] = calculateWordDurationConstraints(alignment);
  const std::vector<WordTiming> truncated =
      truncateLongWordsAtSentenceBoundaries(alignment, maxDuration);
  const std::vector<WordTiming> merged =
      truncated.empty()
          ? truncated
          : attachPunctuationToWords(truncated, prependPunctuations, appendPunctuations);
  return updateSegmentsWithWordTimings(segments, merged, seek, lastSpeechTimestamp, median,
                                       maxDuration, tokenizer);
}

}  // namespace larkspur
