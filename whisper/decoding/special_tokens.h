#pragma once

#include <cstdint>

namespace larkspur {

// The ids of Whisper's special tokens, always read from the tokenizer (with the multilingual
// vocabulary's ids where it lacks a text), never written as literals where they are used.
struct SpecialTokens {
  std::int64_t endToken = 50257;
  std::int64_t englishToken = 50259;
  std::int64_t noSpeechToken = 50362;
  std::int64_t noTimestampsToken = 50363;
  // Every id at or above it is special; the same id as endToken.
  std::int64_t specialTokenBegin = 50257;
  std::int64_t startOfPreviousToken = 50361;
  std::int64_t startOfTranscriptToken = 50258;
  std::int64_t timeTokenBegin = 50364;
  std::int64_t transcribeToken = 50359;
  std::int64_t translateToken = 50358;
  std::int64_t whitespaceToken = 220;

  friend bool operator==(const SpecialTokens&, const SpecialTokens&) = default;
};

}  // namespace larkspur
