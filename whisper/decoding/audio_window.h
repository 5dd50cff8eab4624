#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "whisper/decoding/decoding_options.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

// Sample ranges [start, end) at 16 kHz from the options' clip timestamps, read in pairs; an odd
// last start runs to the end, and no timestamps mean the whole audio. Every point is held to
// [0, contentLength], so a clip outside the audio is an empty range rather than a range the
// window loop can never leave.
std::vector<std::pair<std::int64_t, std::int64_t>> seekClipRanges(const DecodingOptions& options,
                                                                  std::int64_t contentLength);

// One window of `length` samples from `startIndex` on, filled up with zeros: a float32 array
// of shape [length]. Null (with an error line) when the start lies outside the samples or the
// length is negative.
std::shared_ptr<platform::ml::MLMultiArray> padOrTrimAudio(std::span<const float> samples,
                                                           std::int64_t startIndex,
                                                           std::int64_t length);

}  // namespace larkspur
