#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/asr/vocabulary/bpe_tokenizer.h"
#include "platform/error/error.h"

namespace corvane {

enum class CtcTokenizerErrorKind {
  tokenizerNotFound,
  missingFile,
  initializationFailed,
  applicationSupportNotFound
};

class CtcTokenizerError : public platform::KindedError<CtcTokenizerErrorKind> {
 public:
  using KindedError::KindedError;

  static CtcTokenizerError tokenizerNotFound(const std::filesystem::path& folder);
  static CtcTokenizerError missingFile(const std::string& name,
                                       const std::filesystem::path& folder);
  static CtcTokenizerError initializationFailed(const std::string& underlyingDescription);
  static CtcTokenizerError applicationSupportNotFound();
};

// The tokenizer of a CTC model folder: a term's spellings in the model's pieces, with and
// without the word-boundary marker in front.
class CtcTokenizer {
 public:
  explicit CtcTokenizer(std::shared_ptr<const BpeTokenizer> bpeTokenizer)
      : bpeTokenizer_(std::move(bpeTokenizer)) {}

  static std::filesystem::path defaultModelDirectory();
  static CtcTokenizer load(const std::filesystem::path& folder);
  static CtcTokenizer loadFromDefaultDirectory();

  std::vector<int> encode(std::string_view text) const;
  std::vector<int> encodeWithoutPrefix(std::string_view text) const;
  // The marked spelling first; the unmarked one follows only when it differs.
  std::vector<std::vector<int>> encodeVariants(std::string_view text) const;

  const BpeTokenizer& bpeTokenizer() const { return *bpeTokenizer_; }

 private:
  std::shared_ptr<const BpeTokenizer> bpeTokenizer_;
};

}  // namespace corvane
