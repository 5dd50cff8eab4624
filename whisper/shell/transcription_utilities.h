#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "whisper/decoding/transcription_result.h"

namespace larkspur {

// Operations on the engine's results: merging several into one, shifting a segment in time,
// segment lines, and where two word lists start to differ.
namespace TranscriptionUtilities {

// The present results as one: their texts joined with spaces (an absent result leaves an empty
// place), or `textWords` joined when given; segments in order, numbered 0, 1, 2, ... over the
// merged list; the first result's language ("en" for none); timings combined so that runs that
// overlapped in time count once.
std::shared_ptr<TranscriptionResult> mergeResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& textWords = std::nullopt);

TranscriptionSegment shiftSegmentTiming(TranscriptionSegment segment, float seekTime);

// "[1.50 --> 3.25] " + the text with timestamps, the text alone without.
std::vector<std::string> formatSegmentLines(const std::vector<TranscriptionSegment>& segments,
                                            bool withTimestamps);

// The words of `second` that start both lists alike, ignoring case, punctuation, hyphens and
// repeated spaces; and the words of `second` after them.
std::vector<WordTiming> commonWordPrefix(const std::vector<WordTiming>& first,
                                         const std::vector<WordTiming>& second);
std::vector<WordTiming> wordsAfterCommonPrefix(const std::vector<WordTiming>& first,
                                               const std::vector<WordTiming>& second);

}  // namespace TranscriptionUtilities

}  // namespace larkspur
