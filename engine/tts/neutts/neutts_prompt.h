#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

class NeuTtsBpeTokenizer;

// The token sequence the NeuTTS-2E language model reads before it speaks, and the speech codes
// read back out of what it generated. The reference speaker's transcript and codes go before
// the text, so the model carries on in that voice; the whole text goes into one prompt.
namespace NeuTtsPrompt {

// One reference recording: its codec codes and its transcript. Stored as a JSON object with the
// keys "codes" and "text" (other keys are ignored).
struct SpeakerReference {
  std::vector<std::int64_t> codes;
  std::string text;

  bool operator==(const SpeakerReference&) const = default;
};

// A file larger than this is not a speaker reference; refused before it is read.
inline constexpr std::uintmax_t maxSpeakerReferenceBytes = 16u << 20;

// Throws platform::json::JsonError: text that is not JSON, not an object, without an array
// "codes" of integers or a string "text", or with a code outside the codebook (it would reach
// the model as a token id of something else).
SpeakerReference decodeSpeakerReference(std::string_view json);
// The file's reference. Throws the file system's error or decodeSpeakerReference's.
SpeakerReference readSpeakerReference(const std::filesystem::path& file);
// The JSON text of a reference.
std::string encodeSpeakerReference(const SpeakerReference& reference);

enum class PromptErrorKind { unknownSpeaker, unknownEmotion, missingSpecialToken, promptTooLong };

class PromptError : public platform::KindedError<PromptErrorKind> {
 public:
  static PromptError unknownSpeaker(const std::string& name);
  static PromptError unknownEmotion(const std::string& name);
  static PromptError missingSpecialToken(const std::string& token);
  static PromptError promptTooLong(std::int64_t count, std::int64_t limit);

 private:
  using KindedError::KindedError;
};

inline constexpr std::string_view textPromptStart = "<|TEXT_PROMPT_START|>";
inline constexpr std::string_view textPromptEnd = "<|TEXT_PROMPT_END|>";
inline constexpr std::string_view speechGenerationStart = "<|SPEECH_GENERATION_START|>";
inline constexpr std::string_view speechGenerationEnd = "<|SPEECH_GENERATION_END|>";
inline constexpr std::string_view firstSpeechToken = "<|speech_0|>";

// "<|" + the emotion upper-cased + "|>"; "neutral" has none.
std::string emotionToken(std::string_view emotion);

// Curly quotes made straight, then compatibility composition (NFKC).
std::string normalizedPromptText(std::string_view text);

// Throws PromptError: unknownEmotion, missingSpecialToken (the first missing token), or
// promptTooLong for more ids than the 768-position prefill window.
std::vector<std::int64_t> build(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                const SpeakerReference& reference, std::string_view emotion);

// The special token's id; throws PromptError::missingSpecialToken.
std::int64_t requireToken(std::string_view token, const NeuTtsBpeTokenizer& tokenizer);

// The speech codes among `generated`, in order; other ids are skipped. Throws
// PromptError::missingSpecialToken when the tokenizer has no "<|speech_0|>".
std::vector<std::int64_t> speechCodes(const std::vector<std::int64_t>& generated,
                                      const NeuTtsBpeTokenizer& tokenizer);

}  // namespace NeuTtsPrompt
}  // namespace corvane
