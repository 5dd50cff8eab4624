#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane {
class SentencePieceTokenizer;
}

// The text side of the 512-position cache budget: how a text is normalized, prepared and cut
// into chunks that fit after the voice conditioning.
namespace corvane::PocketTtsSynthesizer {

struct TextChunk {
  std::string text;
  // Continues a sentence that had to be cut.
  bool isMidSentence = false;

  bool operator==(const TextChunk&) const = default;
};

struct PreparedText {
  std::string text;
  int framesAfterEos = 1;

  bool operator==(const PreparedText&) const = default;
};

// Throws processingFailed for a limit below 1, a negative position, or a position that leaves
// no room for generation.
std::int64_t chunkTokenLimit(std::int64_t maxTokensPerChunk, std::int64_t voiceCachePosition);
std::int64_t cachePositionAfterVoice(const PocketTtsVoiceData& voice);

// Trimmed, curly quotes straightened (and French guillemets and no-break spaces), whitespace
// runs collapsed.
std::string normalizeChunkText(std::string_view text, PocketTtsLanguage language);
PreparedText prepareText(std::string_view text, bool isMidSentence, PocketTtsLanguage language);

// The ids of "▁" followed by the text with its spaces as "▁"; none for an empty text.
std::vector<int> modelTokens(std::string_view text, const SentencePieceTokenizer& tokenizer);

std::vector<TextChunk> splitIntoChunks(std::string_view text,
                                       const SentencePieceTokenizer& tokenizer,
                                       std::int64_t maxTokens, std::int64_t targetTokens,
                                       std::int64_t voiceCachePosition, PocketTtsLanguage language);

// Pieces the chunker cuts with; exposed because their rules are easy to get subtly wrong.
std::vector<std::string> splitIntoSentences(std::string_view text, PocketTtsLanguage language);
std::vector<std::string> splitAtClauseBreaks(std::string_view text);

std::int64_t chunkFrameEstimate(std::string_view preparedText);
std::int64_t generationFrameLimit(std::string_view chunkText);

}  // namespace corvane::PocketTtsSynthesizer
