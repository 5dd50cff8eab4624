#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/history/date.h"
#include "platform/uuid/uuid.h"

namespace sayl {

// One part of a history entry.
struct TranscriptionClip {
  platform::Uuid id;
  std::string text;
  std::optional<std::string> enhancedText;
  std::optional<std::string> enhancementMode;
  Date createdAt;
  double duration = 0;  // seconds of audio

  friend bool operator==(const TranscriptionClip&, const TranscriptionClip&) = default;
};

// The stored form of an entry's parts: a JSON array of objects with "id", "text",
// "enhancedText" and "enhancementMode" (left out when absent), "createdAt" (seconds since
// 2001-01-01 00:00:00 UTC) and "duration".
std::string encodeTranscriptionClips(const std::vector<TranscriptionClip>& clips);
// None when the bytes are not such an array: not JSON, not an array, a required key missing or
// a value of the wrong type. Unknown keys are ignored; a null optional text reads as absent.
std::optional<std::vector<TranscriptionClip>> decodeTranscriptionClips(
    std::span<const std::uint8_t> bytes);

}  // namespace sayl
