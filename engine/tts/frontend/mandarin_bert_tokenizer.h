#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

// One token per character of the text, in a BERT vocabulary, framed by [CLS] and [SEP] and padded
// with [PAD]: the input of the polyphone model.
class MandarinBertTokenizer {
 public:
  enum class LoadErrorKind { missingSpecialToken, emptyVocab };
  class LoadError : public platform::KindedError<LoadErrorKind> {
   public:
    using KindedError::KindedError;
  };

  struct Encoded {
    std::vector<std::int32_t> inputIds;
    std::vector<std::int32_t> attentionMask;
    std::vector<std::int32_t> tokenTypeIds;
    std::vector<std::size_t> tokenPositionForChar;
    bool operator==(const Encoded&) const = default;
  };

  // Throws LoadError missingSpecialToken for the first of [CLS], [SEP], [PAD], [UNK] missing.
  explicit MandarinBertTokenizer(std::map<std::string, std::int32_t> vocab);
  // "vocab.txt": a token per line, its id the line's number.
  static MandarinBertTokenizer load(const std::filesystem::path& file);

  // Throws std::invalid_argument for a window shorter than 2.
  Encoded encode(const std::vector<std::string>& characters, std::size_t maxLength) const;

  std::int32_t clsId() const { return clsId_; }
  std::int32_t sepId() const { return sepId_; }
  std::int32_t padId() const { return padId_; }
  std::int32_t unkId() const { return unkId_; }

 private:
  std::map<std::string, std::int32_t> vocab_;
  std::int32_t clsId_ = 0;
  std::int32_t sepId_ = 0;
  std::int32_t padId_ = 0;
  std::int32_t unkId_ = 0;
};

}  // namespace corvane
