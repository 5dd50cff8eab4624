#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "whisper/decoding/transcription_result.h"

namespace larkspur {

// The stored form of the results: JSON objects keyed by the field names. A result writes all
// five keys ("seekTime" null when absent); its plain form leaves an absent "seekTime" out.
// Numbers that JSON cannot hold (infinities, not-a-number) are written as null, and a null
// segment or word number reads back as not-a-number.
std::string encodeTranscriptionResult(const TranscriptionResult& result);
std::string encodeTranscriptionResultStruct(const TranscriptionResultStruct& result);

// Throw platform::json::JsonError(invalidJson) for text that is not JSON or lacks a required key
// or holds a value of another type, naming the key.
std::unique_ptr<TranscriptionResult> decodeTranscriptionResult(std::string_view json);
TranscriptionResultStruct decodeTranscriptionResultStruct(std::string_view json);

}  // namespace larkspur
