#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// The text of a token list, as the transcription manager writes it.
using TokenTextFunction = std::function<std::string(std::span<const int>)>;

// What the seam repair withdraws from the kept tokens must leave the rendered transcripts too.
// Withdraws the last min(dropCount, tokens) kept tokens and their frames, then takes exactly the
// text they added off the end of the volatile transcript, or else the confirmed one. When they
// were whole words that rescoring rendered differently, `lastRenderedWord` (the previous
// window's last rendered word) is taken off instead. A withdrawn piece inside a word or a
// punctuation mark never takes the word it belongs to.
void retractSeamTokens(std::vector<int>& tokens, std::vector<int>& frames, int dropCount,
                       const TokenTextFunction& textOf,
                       const std::optional<std::string>& lastRenderedWord,
                       std::string& volatileTranscript, std::string& confirmedTranscript);

}  // namespace corvane
