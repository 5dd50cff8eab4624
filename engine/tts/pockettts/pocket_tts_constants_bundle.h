#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class SentencePieceTokenizer;

// A language pack's fixed tensors and tokenizer, read from its "constants_bin" folder.
struct PocketTtsConstantsBundle {
  // Exactly 32 values.
  std::vector<float> bosEmbedding;
  // Rows of 1024 values, one per token id.
  std::vector<float> textEmbedTable;
  std::shared_ptr<const SentencePieceTokenizer> tokenizer;
  // 1024 values, in packs that have the file.
  std::optional<std::vector<float>> bosBeforeVoice;
};

}  // namespace corvane
