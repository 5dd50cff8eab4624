#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// Follows which text position the multilingual model is speaking from the attention of its
// alignment heads, and steers the stop token with it: no stop while the attention is well
// before the end of the text, a forced stop when speech lingers past the end, falls back onto
// earlier text or repeats a token. One analyzer serves one synthesis.
struct ChatterboxAlignmentAnalyzer {
  ChatterboxAlignmentAnalyzer(int textStart, int textEnd, int eosIndex)
      : textStart(textStart), textEnd(textEnd), eosIndex(eosIndex) {}

  // Takes the attention rows of the newest positions (each indexed by key position, at least
  // textStart long) and the token produced last, and adjusts the logits the next draw uses.
  void step(std::span<float> logits, std::span<const std::span<const float>> attentionRows,
            std::optional<int> token);

  int textStart;
  int textEnd;
  int eosIndex;
  std::vector<std::vector<float>> alignment;
  int currFramePos = 0;
  int textPosition = 0;
  // Informational: set once the attention has settled on the start of the text.
  bool started = false;
  bool complete = false;
  std::optional<std::size_t> completedAt;
  std::vector<int> generatedTokens;
};

}  // namespace corvane
