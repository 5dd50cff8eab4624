#include "whisper/shell/transcription_utilities.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/text/number_text.h"
#include "whisper/shell/comparison_text.h"

namespace larkspur {

namespace TranscriptionUtilities {

namespace {

TranscriptionTimings mergedTimings(const std::vector<std::shared_ptr<TranscriptionResult>>& kept) {
  TranscriptionTimings merged;
  std::vector<TranscriptionTimings> all;
  for (const auto& result : kept) all.push_back(result->timings());
  const auto smallest = [&](double TranscriptionTimings::*field) {
    double value = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      value = i == 0 ? all[i].*field : std::min(value, all[i].*field);
    return value;
  };
  const auto largest = [&](double TranscriptionTimings::*field) {
    double value = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      value = i == 0 ? all[i].*field : std::max(value, all[i].*field);
    return value;
  };
  const auto sum = [&](double TranscriptionTimings::*field) {
    double value = 0;
    for (const auto& timings : all) value += timings.*field;
    return value;
  };
  merged.pipelineStart = smallest(&TranscriptionTimings::pipelineStart);
  merged.firstTokenTime = smallest(&TranscriptionTimings::firstTokenTime);
  for (auto field : {&TranscriptionTimings::modelLoading, &TranscriptionTimings::prewarmLoadTime,
                     &TranscriptionTimings::encoderLoadTime, &TranscriptionTimings::decoderLoadTime,
                     &TranscriptionTimings::tokenizerLoadTime}) {
    merged.*field = largest(field);
  }
  merged.encoderSpecializationTime = 0;
  merged.decoderSpecializationTime = 0;
  for (auto field : {&TranscriptionTimings::inputAudioSeconds,
                     &TranscriptionTimings::audioLoading,
                     &TranscriptionTimings::audioProcessing,
                     &TranscriptionTimings::logmels,
                     &TranscriptionTimings::encoding,
                     &TranscriptionTimings::prefill,
                     &TranscriptionTimings::decodingInit,
                     &TranscriptionTimings::decodingLoop,
                     &TranscriptionTimings::decodingPredictions,
                     &TranscriptionTimings::decodingFiltering,
                     &TranscriptionTimings::decodingSampling,
                     &TranscriptionTimings::decodingFallback,
                     &TranscriptionTimings::decodingWindowing,
                     &TranscriptionTimings::decodingKvCaching,
                     &TranscriptionTimings::decodingWordTimestamps,
                     &TranscriptionTimings::decodingNonPrediction,
                     &TranscriptionTimings::totalAudioProcessingRuns,
                     &TranscriptionTimings::totalLogmelRuns,
                     &TranscriptionTimings::totalEncodingRuns,
                     &TranscriptionTimings::totalDecodingLoops,
                     &TranscriptionTimings::totalKVUpdateRuns,
                     &TranscriptionTimings::totalTimestampAlignmentRuns,
                     &TranscriptionTimings::totalDecodingFallbacks,
                     &TranscriptionTimings::totalDecodingWindows}) {
    merged.*field = sum(field);
  }
  double latestEnd = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double end = all[i].pipelineStart + all[i].fullPipeline;
    latestEnd = i == 0 ? end : std::max(latestEnd, end);
  }
  merged.fullPipeline =
      std::min(sum(&TranscriptionTimings::fullPipeline), latestEnd - merged.pipelineStart);
  return merged;
}

}  // namespace

std::shared_ptr<TranscriptionResult> mergeResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& textWords) {
  std::string text;
  if (textWords) {
    for (const auto& word : *textWords) text += word.word;
  } else {
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (i > 0) text += " ";
      if (results[i]) text += results[i]->text();
    }
  }
  std::vector<std::shared_ptr<TranscriptionResult>> kept;
  std::copy_if(results.begin(), results.end(), std::back_inserter(kept),
               [](const auto& result) { return result != nullptr; });
  std::vector<TranscriptionSegment> segments;
  for (const auto& result : kept) {
    for (TranscriptionSegment segment : result->segments()) {
      // Numbered over the merged list, so no two segments share an id.
      segment.id = static_cast<std::int64_t>(segments.size());
      segments.push_back(std::move(segment));
    }
  }
  const std::string language = kept.empty() ? "en" : kept.front()->language();
  return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments), language,
                                               mergedTimings(kept), std::nullopt);
}

TranscriptionSegment shiftSegmentTiming(TranscriptionSegment segment, float seekTime) {
  segment.seek += static_cast<std::int64_t>(seekTime * 16000.0f);
  segment.start += seekTime;
  segment.end += seekTime;
  if (segment.words) {
    for (WordTiming& word : *segment.words) {
      word.start += seekTime;
      word.end += seekTime;
    }
  }
  return segment;
}

std::vector<std::string> formatSegmentLines(const std::vector<TranscriptionSegment>& segments,
                                            bool withTimestamps) {
  std::vector<std::string> lines;
  for (const auto& segment : segments) {
    if (!withTimestamps) {
      lines.push_back(segment.text);
      continue;
    }
    lines.push_back("[" + platform::text::fixedPointText(segment.start, 2) + " --> " +
                    platform::text::fixedPointText(segment.end, 2) + "] " + segment.text);
  }
  return lines;
}

std::vector<WordTiming> commonWordPrefix(const std::vector<WordTiming>& first,
                                         const std::vector<WordTiming>& second) {
  std::vector<WordTiming> common;
  for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
    if (normalizedForComparison(first[i].word) != normalizedForComparison(second[i].word)) break;
    common.push_back(second[i]);
  }
  return common;
}

std::vector<WordTiming> wordsAfterCommonPrefix(const std::vector<WordTiming>& first,
                                               const std::vector<WordTiming>& second) {
  const std::size_t common = commonWordPrefix(first, second).size();
  return {second.begin() + static_cast<std::ptrdiff_t>(common), second.end()};
}

}  // namespace TranscriptionUtilities

}  // namespace larkspur
